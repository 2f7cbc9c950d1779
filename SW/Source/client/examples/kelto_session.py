#!/usr/bin/env python3
"""A session with libKelto.so from Python through ctypes.

    kelto_session.py LIBRARY CONFIGURATION LOG

Starts the library, waits for unit 1 and its detectors, reads the detectors, the traffic lights and their
regions, asks for a snapshot, waits for an incidence with its pictures and video, walks the historics and
terminates. Prints one line per step; the exit status is 0 when every step worked.

Every export used gets its argtypes and restype (handles are pointers: the default int would cut them),
and the callbacks stay referenced until after System_Terminate; they run on the library's threads, so they
only take a reference and hand the object over through a queue.
"""
import ctypes
import queue
import sys
import time

HANDLE = ctypes.c_void_p
INT = ctypes.c_int
INT_P = ctypes.POINTER(ctypes.c_int)
BUFFER = ctypes.c_char_p
REAL_TIME = ctypes.CFUNCTYPE(None, HANDLE)
INCIDENCE = ctypes.CFUNCTYPE(None, HANDLE)
SUMMARY = ctypes.CFUNCTYPE(None, HANDLE)
NOTIFICATION = ctypes.CFUNCTYPE(None, HANDLE)
INPUT_CHANGED = ctypes.CFUNCTYPE(None, HANDLE, INT, INT)

# name: (restype, argtypes)
EXPORTS = {
    "System_Initialize": (INT, [ctypes.c_char_p, ctypes.c_char_p, REAL_TIME, INCIDENCE, SUMMARY, NOTIFICATION,
                                INPUT_CHANGED]),
    "System_Terminate": (None, []),
    "System_get_Units_Count": (INT, []),
    "System_get_Units_Id": (HANDLE, [INT]),
    "Unit_get_Id": (INT, [HANDLE]),
    "Unit_get_IpAddress": (None, [HANDLE, BUFFER, INT]),
    "Unit_get_Status": (HANDLE, [HANDLE]),
    "UnitStatus_get_Status": (INT, [HANDLE]),
    "Unit_get_Detectors_Count": (INT, [HANDLE]),
    "Unit_get_Detectors_Item": (HANDLE, [HANDLE, INT]),
    "Unit_get_TrafficLights_Count": (INT, [HANDLE]),
    "Unit_get_TrafficLights_Item": (HANDLE, [HANDLE, INT]),
    "Unit_get_HistoricIncidences": (HANDLE, [HANDLE]),
    "Unit_get_HistoricSummaries": (HANDLE, [HANDLE]),
    "Unit_GetVersion": (HANDLE, [HANDLE]),
    "Unit_GetSnapshot": (INT, [HANDLE, INT, INT, INT, INT, INT, INT, INT, BUFFER, INT_P, INT_P, INT_P, INT_P, INT_P,
                               INT_P, INT_P, INT_P]),
    "Detector_Release": (None, [HANDLE]),
    "Detector_get_Id": (INT, [HANDLE]),
    "Detector_get_Type": (INT, [HANDLE]),
    "Detector_get_Coordinates": (HANDLE, [HANDLE]),
    "Detector_get_LoopsCoordinates_Count": (INT, [HANDLE]),
    "SpeedDetector_get_Distance": (INT, [HANDLE]),
    "TrafficLight_Release": (None, [HANDLE]),
    "TrafficLight_get_Id": (INT, [HANDLE]),
    "TrafficLight_get_Lights_Count": (INT, [HANDLE]),
    "TrafficLight_get_Lights_Item": (HANDLE, [HANDLE, INT]),
    "Light_get_Type": (INT, [HANDLE]),
    "Region_get_X3": (INT, [HANDLE]),
    "Region_get_Y3": (INT, [HANDLE]),
    "Incidence_AddRef": (None, [HANDLE]),
    "Incidence_Release": (None, [HANDLE]),
    "Incidence_get_Id": (INT, [HANDLE]),
    "Incidence_get_Images_Count": (INT, [HANDLE]),
    "Incidence_get_Images_Item": (HANDLE, [HANDLE, INT]),
    "Incidence_get_Video": (HANDLE, [HANDLE]),
    "Image_Release": (None, [HANDLE]),
    "Image_get_Buffer": (INT, [HANDLE, BUFFER, INT]),
    "Video_Release": (None, [HANDLE]),
    "Video_get_Width": (INT, [HANDLE]),
    "Video_get_Location": (INT, [HANDLE, BUFFER, INT]),
    "Summary_Release": (None, [HANDLE]),
    "Summary_get_Volume": (INT, [HANDLE]),
    "HistoricIncidences_MoveFirst": (None, [HANDLE]),
    "HistoricIncidences_MoveNext": (INT, [HANDLE]),
    "HistoricIncidences_get_Current": (HANDLE, [HANDLE]),
    "HistoricSummaries_MoveFirst": (None, [HANDLE]),
    "HistoricSummaries_get_Current": (HANDLE, [HANDLE]),
    "VersionInformation_get_Name": (None, [HANDLE, BUFFER, INT]),
    "VersionInformation_get_Major": (INT, [HANDLE]),
}

PICTURE_LIMIT = 5242880  # no incidence picture is larger


class Kelto:
    def __init__(self, path):
        self.library = ctypes.CDLL(path)
        for name, (restype, argtypes) in EXPORTS.items():
            function = getattr(self.library, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def text(self, function, handle, size=256):
        buffer = ctypes.create_string_buffer(size)
        function(handle, buffer, size)
        return buffer.raw.split(b"\0", 1)[0].decode()


def wait_for(predicate, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def session(kelto, incidences):
    def step(what, ok):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            raise SystemExit(1)

    unit = kelto.System_get_Units_Id(1)
    step("unit 1 found", bool(unit))
    address = kelto.text(kelto.Unit_get_IpAddress, unit)
    step("address " + address, address == "127.0.0.2")
    step("detectors loaded", wait_for(lambda: kelto.Unit_get_Detectors_Count(unit) == 5))

    version = kelto.Unit_GetVersion(unit)
    name = kelto.text(kelto.VersionInformation_get_Name, version)
    step(f"version {name} {kelto.VersionInformation_get_Major(version)}", name == "Session Unit")

    kinds = []
    for index in range(kelto.Unit_get_Detectors_Count(unit)):
        detector = kelto.Unit_get_Detectors_Item(unit, index)
        kinds.append((kelto.Detector_get_Type(detector), kelto.Detector_get_LoopsCoordinates_Count(detector)))
        if kelto.Detector_get_Type(detector) == 1:
            step("speed detector distance", kelto.SpeedDetector_get_Distance(detector) == 4000)
        area = kelto.Detector_get_Coordinates(detector)
        step(f"detector {kelto.Detector_get_Id(detector)} area",
             (kelto.Region_get_X3(area), kelto.Region_get_Y3(area)) == (1000, 900))
        kelto.Detector_Release(detector)
    step(f"detector kinds and loops {kinds}", kinds == [(1, 2), (2, 5), (3, 1), (4, 2), (5, 1)])

    light = kelto.Unit_get_TrafficLights_Item(unit, 0)
    lamps = [kelto.Light_get_Type(kelto.TrafficLight_get_Lights_Item(light, i))
             for i in range(kelto.TrafficLight_get_Lights_Count(light))]
    step(f"traffic light {kelto.TrafficLight_get_Id(light)} lamps {lamps}", lamps == [0, 2, 1])
    kelto.TrafficLight_Release(light)

    picture = ctypes.create_string_buffer(200000)
    size, focus, count, lights, inputs, outputs = (ctypes.c_int() for _ in range(6))
    states = (ctypes.c_int * 40)()
    red = (ctypes.c_int * 3)()
    ok = kelto.Unit_GetSnapshot(unit, 640, 480, 0, 0, 1, 0, len(picture), picture, ctypes.byref(size),
                                ctypes.byref(focus), ctypes.byref(count), states, ctypes.byref(lights), red,
                                ctypes.byref(inputs), ctypes.byref(outputs))
    step(f"snapshot of {size.value} bytes, focus {focus.value}, states {list(states[:count.value])}",
         ok == 1 and size.value == 100000 and list(states[:count.value]) == [1, 0] and red[0] == 1)

    try:
        incidence = incidences.get(timeout=20)
    except queue.Empty:
        step("incidence received", False)
    step(f"incidence {kelto.Incidence_get_Id(incidence)}", kelto.Incidence_get_Id(incidence) == 42)
    sizes = []
    for index in range(kelto.Incidence_get_Images_Count(incidence)):
        image = kelto.Incidence_get_Images_Item(incidence, index)
        buffer = ctypes.create_string_buffer(PICTURE_LIMIT)
        sizes.append(kelto.Image_get_Buffer(image, buffer, PICTURE_LIMIT))
        kelto.Image_Release(image)
    step(f"pictures {sizes}", sizes == [70000, 1000])
    video = kelto.Incidence_get_Video(incidence)
    step("video", bool(video))
    location = kelto.text(kelto.Video_get_Location, video, 1024)
    with open(location, "rb") as file:
        length = len(file.read())
    step(f"video {kelto.Video_get_Width(video)} wide, {length} bytes", length == 130000)
    kelto.Video_Release(video)
    kelto.Incidence_Release(incidence)

    historic = kelto.Unit_get_HistoricIncidences(unit)
    kelto.HistoricIncidences_MoveFirst(historic)
    stored = []
    while True:
        current = kelto.HistoricIncidences_get_Current(historic)
        if not current:
            break
        stored.append(kelto.Incidence_get_Id(current))
        kelto.Incidence_Release(current)
        if not kelto.HistoricIncidences_MoveNext(historic):
            break
    step(f"historic incidences {stored}", len(stored) >= 1 and set(stored) == {42})
    summaries = kelto.Unit_get_HistoricSummaries(unit)
    kelto.HistoricSummaries_MoveFirst(summaries)
    summary = kelto.HistoricSummaries_get_Current(summaries)
    step("no summary stored", not summary)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    kelto = Kelto(sys.argv[1])
    incidences = queue.Queue()

    def on_incidence(handle):
        try:
            kelto.Incidence_AddRef(handle)
            incidences.put(handle)
        except Exception as error:  # never let an exception unwind into the library's thread
            print(f"incidence callback: {error}", flush=True)

    # Kept referenced until after System_Terminate.
    callbacks = (REAL_TIME(lambda handle: None), INCIDENCE(on_incidence), SUMMARY(lambda handle: None),
                 NOTIFICATION(lambda handle: None), INPUT_CHANGED(lambda unit, input, value: None))
    started = kelto.System_Initialize(sys.argv[2].encode(), sys.argv[3].encode(), *callbacks)
    try:
        print(("ok   " if started else "FAIL ") + "System_Initialize", flush=True)
        if started:
            session(kelto, incidences)
    finally:
        while not incidences.empty():
            kelto.Incidence_Release(incidences.get())
        kelto.System_Terminate()
    del callbacks
    print("session done", flush=True)
    return 0 if started else 1


if __name__ == "__main__":
    sys.exit(main())
