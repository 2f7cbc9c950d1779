/* kelto_monitor: supervises the units of a Kelto configuration file and prints what arrives.
 *
 *     kelto_monitor CONFIGURATION_FILE LOG_FILE [SECONDS]
 *
 * Prints every notification, real-time record, incidence (its pictures are written beside the program as
 * incidence_<unit>_<id>_<n>.jpg) and summary, until SECONDS have passed (without limit when 0 or absent) or
 * the program gets SIGINT or SIGTERM. Exit code 0 after a normal run, 1 when the library does not start, 2
 * for bad usage. */
/* sigaction and nanosleep */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "Kelto.h"

/* Set by the signal handler and polled by main's loop, going from 0 to 1 and never back. The
   volatile sig_atomic_t type lets a handler write it and the loop still see the change. */
static volatile sig_atomic_t stopRequested = 0;

/* Only records the request. The shutdown itself takes locks and joins threads, which a signal
   handler must not do, so main does it. */
static void OnSignal(int signalNumber)
{
    (void)signalNumber;
    stopRequested = 1;
}

/* The _get_Unit exports may return null, which prints as -1 here instead of reaching Unit_get_Id
   and logging an error. */
static int UnitIdOf(KeltoUnit* unit) { return unit != NULL ? Unit_get_Id(unit) : -1; }

/* May run on the monitoring thread while another callback prints, so it keeps to local variables
   and one printf for its line. */
static void OnNotification(KeltoNotification* notification)
{
    KeltoUnit* unit = Notification_get_Unit(notification);
    int code = Notification_get_Code(notification);
    if (code == 0 && unit != NULL) {
        KeltoUnitStatus* status = Unit_get_Status(unit);
        printf("notification: unit %d status changed: status %d, communication %d\n", UnitIdOf(unit),
               UnitStatus_get_Status(status), UnitStatus_get_Communication(status));
    } else {
        printf("notification: unit %d code %d%s\n", UnitIdOf(unit), code, code == 1 ? " (started)" : "");
    }
    /* A redirected stdout is fully buffered, so without the flush records would appear late. */
    fflush(stdout);
}

static void OnRealTime(KeltoRealTimeInformation* information)
{
    printf("real-time: unit %d detector %d type %d occupied %d speed %d km/h length %d mm occupation %d\n",
           UnitIdOf(RealTimeInformation_get_Unit(information)), RealTimeInformation_get_DetectorId(information),
           RealTimeInformation_get_DetectorType(information), RealTimeInformation_get_IsOccupied(information),
           RealTimeInformation_get_Speed(information), RealTimeInformation_get_Length(information),
           RealTimeInformation_get_Occupation(information));
    fflush(stdout);
}

/* Writes one picture of an incidence to a file; 1 when written. */
static int SavePicture(KeltoImage* image, const char* path)
{
    /* Static because 5 MB could overflow a thread's stack. All calls share it, which works because
       incidences arrive one at a time on the event thread. */
    static char buffer[5242880];
    int size = Image_get_Buffer(image, buffer, (int)sizeof buffer);
    /* Returning before fopen keeps a missing picture from creating or emptying a file. */
    if (size < 0) return 0;
    FILE* file = fopen(path, "wb");
    if (file == NULL) return 0;
    int written = fwrite(buffer, 1, (size_t)size, file) == (size_t)size;
    /* fclose comes first so the file is closed even after a short write. Its result counts because
       buffered bytes may fail only then. */
    return fclose(file) == 0 && written;
}

static void OnIncidence(KeltoIncidence* incidence)
{
    int unitId = UnitIdOf(Incidence_get_Unit(incidence));
    int id = Incidence_get_Id(incidence);
    int count = Incidence_get_Images_Count(incidence);
    printf("incidence: unit %d id %d type %d detector %d speed %d, %d picture(s)\n", unitId, id,
           Incidence_get_Type(incidence), Incidence_get_DetectorId(incidence), Incidence_get_Speed(incidence),
           count);
    for (int n = 0; n < count; ++n) {
        KeltoImage* image = Incidence_get_Images_Item(incidence, n);
        if (image == NULL) continue;
        char path[64];
        /* File numbers start at 1: unit 3, incidence 17, n 0 gives incidence_3_17_1.jpg. */
        snprintf(path, sizeof path, "incidence_%d_%d_%d.jpg", unitId, id, n + 1);
        printf("  picture %d: %s%s\n", n + 1, path, SavePicture(image, path) ? "" : " (not written)");
        /* The image holds a reference on its incidence, so skipping this would keep both alive. */
        Image_Release(image);
    }
    KeltoVideo* video = Incidence_get_Video(incidence);
    if (video != NULL) {
        char location[512];
        int length = Video_get_Location(video, location, (int)sizeof location - 1);
        /* The returned length is that of the whole path, not of the copy. Length 20 ends the text
           at index 20; length 600 is cut at index 511. */
        location[length >= 0 && length < (int)sizeof location ? length : (int)sizeof location - 1] = '\0';
        printf("  video: %s (%d x %d, %d fps)\n", location, Video_get_Width(video), Video_get_Height(video),
               Video_get_Framerate(video));
        Video_Release(video);
    }
    fflush(stdout);
}

static void OnSummary(KeltoSummary* summary)
{
    printf("summary: unit %d detector %d type %d from %d to %d: %d vehicles, average speed %d km/h\n",
           UnitIdOf(Summary_get_Unit(summary)), Summary_get_DetectorId(summary), Summary_get_DetectorType(summary),
           Summary_get_Begin(summary), Summary_get_End(summary), Summary_get_Volume(summary),
           Summary_get_AvgSpeed(summary));
    fflush(stdout);
}

static void OnInputChanged(KeltoUnit* unit, int input, int value)
{
    printf("input: unit %d input %d is now %d\n", UnitIdOf(unit), input, value);
    fflush(stdout);
}

/* Units are borrowed from the running system, so none is released here. */
static void PrintUnits(void)
{
    int count = System_get_Units_Count();
    for (int i = 0; i < count; ++i) {
        KeltoUnit* unit = System_get_Units_Item(i);
        char address[32];
        Unit_get_IpAddress(unit, address, (int)sizeof address - 1);
        /* The export leaves a text that fills its 31 bytes unterminated, so the last byte is set
           here. */
        address[sizeof address - 1] = '\0';
        printf("unit %d at %s\n", Unit_get_Id(unit), address);
    }
    fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s CONFIGURATION_FILE LOG_FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    /* Text that is not a number gives 0, which means no limit. */
    long seconds = argc == 4 ? strtol(argv[3], NULL, 10) : 0;
    struct sigaction action = {0};
    action.sa_handler = OnSignal;
    /* Installed before the library starts, so a signal during startup is remembered and the loop
       ends at once. */
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    if (!System_Initialize(argv[1], argv[2], OnRealTime, OnIncidence, OnSummary, OnNotification, OnInputChanged)) {
        fprintf(stderr, "The library did not start: see %s\n", argv[2]);
        /* The library requires this call even after a failed start. */
        System_Terminate();
        return 1;
    }
    PrintUnits();
    /* Counted from after startup, in whole seconds. */
    time_t end = time(NULL) + seconds;
    while (!stopRequested && (seconds <= 0 || time(NULL) < end)) {
        struct timespec pause = {0, 200 * 1000 * 1000};
        /* Bounds the wait to about 200 ms when another thread takes the signal. */
        nanosleep(&pause, NULL);
    }
    System_Terminate();
    return 0;
}
