/* A C program using the configuration interface of libKelto.so: started by the configuration tests with a
 * client configuration file and a log file whose unit 1 answers on a scripted configuration server.
 * Prints "ok <check>" or "FAIL <check>: ..." per check and "done" at the end; exits 0 when nothing failed. */
#include <stdio.h>
#include <string.h>

#include "Kelto.h"

/* Drives the library's C functions from one process, in the order initialize, take unit 0's
   configuration, log in, exercise the objects, log out, terminate. The helpers between login and
   logout borrow the configuration or entry that main hands them, and release the objects they
   create themselves. Results go through Check, which adds failed checks to this shared counter;
   main turns the counter into the exit code. A failed check doesn't stop the run, so code that
   needs a non-null object tests for it again after checking. */
static int failures = 0;

/* The got value is only printed on failure and plays no part in the verdict. Callers with no
   useful number pass 0, and the text rule passes the requested size so that the failing case can
   be identified. */
static void Check(int condition, const char* name, long got)
{
    if (condition)
        printf("ok %s\n", name);
    else {
        printf("FAIL %s: got %ld\n", name, got);
        ++failures;
    }
}

/* The text rule at sizes around the length of "Global/Name" (11). */
static void CheckTextRule(KeltoSettingsEntry* entry)
{
    /* The three arrays are read in parallel, one column per case. Size 11 expects all 11
       characters and no terminator, size 12 expects 11 plus one zero, and size 64 expects 11 plus
       53 zeros. Sizes -1 and 0 expect an untouched buffer. */
    static const int sizes[] = {-1, 0, 10, 11, 12, 64};
    static const int copied[] = {0, 0, 10, 11, 11, 11};
    static const int zeros[] = {0, 0, 0, 0, 1, 53};
    unsigned i;
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        /* Must stay larger than the biggest size, 64, so that some '#' filler remains behind it to
           reveal a write past the end. */
        char buffer[80];
        int n, good = 1;
        memset(buffer, '#', sizeof buffer);
        SettingsEntry_get_Name(entry, buffer, sizes[i]);
        if (memcmp(buffer, "Global/Name", (size_t)copied[i]) != 0) good = 0;
        for (n = copied[i]; n < copied[i] + zeros[i]; ++n)
            if (buffer[n] != '\0') good = 0;
        /* Everything after the expected text and zeros must still be filler; for size 10 that is
           buffer[10] through buffer[79]. */
        for (n = copied[i] + zeros[i]; n < (int)sizeof buffer; ++n)
            if (buffer[n] != '#') good = 0;
        Check(good, "text rule", sizes[i]);
    }
}

static void CheckDetector(KeltoConfiguration* configuration)
{
    KeltoConfigurationDetector* detector = Configuration_New_PresenceDetector(configuration);
    Check(detector != NULL, "new presence detector", 0);
    if (detector == NULL) return;
    ConfigurationDetector_put_SendIncidences(detector, 2);
    Check(ConfigurationDetector_get_SendIncidences(detector) == 0, "put 2 stores false",
          ConfigurationDetector_get_SendIncidences(detector));
    ConfigurationDetector_put_SendIncidences(detector, 1);
    Check(ConfigurationDetector_get_SendIncidences(detector) == 1, "put 1 stores true",
          ConfigurationDetector_get_SendIncidences(detector));
    ConfigurationDetector_put_Id(detector, 8);
    Check(Configuration_Apply_Detector(configuration, detector, 0, 7) == 0, "apply detector", 0);
    /* The extra reference is given back at once, so the one from creation must keep the detector
       usable for the Id read below. */
    ConfigurationDetector_AddRef(detector);
    ConfigurationDetector_Release(detector);
    Check(ConfigurationDetector_get_Id(detector) == 8, "alive after AddRef and Release",
          ConfigurationDetector_get_Id(detector));
    /* Drops the creation reference; the detector must not be used after this. */
    ConfigurationDetector_Release(detector);
}

static void CheckTrafficLight(KeltoConfiguration* configuration)
{
    KeltoConfigurationTrafficLight* light = Configuration_New_TrafficLight(configuration);
    int i, count;
    Check(light != NULL, "new traffic light", 0);
    if (light == NULL) return;
    /* Create's results are ignored here; a lamp that was not added shows up in the count check. */
    for (i = 0; i < 3; ++i) ConfigurationTrafficLight_get_Lights_Create(light, i, i, 2, 1);
    count = ConfigurationTrafficLight_get_Lights_Count(light);
    Check(count == 3, "lamp count", count);
    /* With three lamps the valid indexes are 0 to 2, so 3 is the first one outside. These
       out-of-range checks come before the successful delete, because count is not read again
       afterwards. */
    Check(ConfigurationTrafficLight_get_Lights_Item(light, count) == NULL, "lamp at the count", 0);
    Check(ConfigurationTrafficLight_get_Lights_Delete(light, count) == 0, "delete at the count", 0);
    Check(ConfigurationTrafficLight_get_Lights_Delete(light, count + 1) == 0, "delete above the count", 0);
    Check(ConfigurationTrafficLight_get_Lights_Delete(light, 1) == 1, "delete a lamp", 0);
    ConfigurationTrafficLight_Release(light);
}

static void CheckOutputActuator(KeltoConfiguration* configuration)
{
    KeltoConfigurationOutputActuator* actuator = Configuration_New_OutputActuator(configuration);
    int i, created = 0;
    Check(actuator != NULL, "new output actuator", 0);
    if (actuator == NULL) return;
    /* Sums the return values, so 16 is reached when each call reports 1. */
    for (i = 0; i < 16; ++i) created += ConfigurationOutputActuator_get_Conditions_Create(actuator, i, 1, 1, i);
    Check(created == 16, "sixteen conditions", created);
    /* Relies on the sixteen conditions created above already filling the actuator. */
    Check(ConfigurationOutputActuator_get_Conditions_Create(actuator, 99, 1, 1, 1) == 0, "seventeenth refused", 0);
    ConfigurationOutputActuator_Release(actuator);
}

int main(int argc, char** argv)
{
    KeltoUnit* unit;
    KeltoConfiguration* configuration;
    KeltoSettingsEntry* entry;
    if (argc < 3) {
        fprintf(stderr, "usage: %s client.ini client.log\n", argv[0]);
        return 2;
    }
    if (System_Initialize(argv[1], argv[2], NULL, NULL, NULL, NULL, NULL) != 1) {
        printf("FAIL initialize\n");
        System_Terminate();
        return 1;
    }
    unit = System_get_Units_Item(0);
    /* A missing unit becomes a null configuration, so both cases end in the same failed check. */
    configuration = unit != NULL ? Unit_get_Configuration(unit) : NULL;
    Check(configuration != NULL, "configuration", 0);
    if (configuration != NULL) {
        Check(Configuration_Login(configuration, "secret") == 1, "login", 0);
        entry = Configuration_GetEntryByName(configuration, "Global/Name");
        Check(entry != NULL, "entry", 0);
        if (entry != NULL) {
            CheckTextRule(entry);
            SettingsEntry_Release(entry);
        }
        CheckDetector(configuration);
        CheckTrafficLight(configuration);
        CheckOutputActuator(configuration);
        Check(Configuration_Logout(configuration) == 1, "logout", 0);
    }
    System_Terminate();
    /* Printed even when checks failed; its absence means that the run ended early. */
    printf("done\n");
    return failures == 0 ? 0 : 1;
}
