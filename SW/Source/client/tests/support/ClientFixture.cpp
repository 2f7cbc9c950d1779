/*
 * Runs the client system inside the test process and records what its callbacks receive. SetUp
 * empties the shared record and opens the units' sockets first, because Start writes their ports
 * into the configuration before it initializes the system. The callbacks are plain functions, so
 * they reach the record through Callbacks() and not through the fixture.
 */
#include "ClientFixture.h"

#include "CRealTimeInfo.h"
#include "Kelto.h"

namespace fake {

CallbackLog& Callbacks()
{
    // Never deleted, so a callback that runs while the process exits still finds a live mutex.
    static CallbackLog* log = new CallbackLog();
    return *log;
}

namespace {

void OnNotification(KeltoNotification* notification)
{
    int code = Notification_get_Code(notification);
    KeltoUnit* unit = Notification_get_Unit(notification);
    {
        std::lock_guard<std::mutex> lock(Callbacks().mutex);
        Callbacks().notifications.push_back(SeenNotification{code, unit ? Unit_get_Id(unit) : -1});
    }
    // The lock above has ended by now: GetOnNotification takes the same non-recursive mutex, and
    // the action may itself read the record.
    std::function<void(int)> action = Callbacks().GetOnNotification();
    if (action) action(code);
}

// The handle is the library's CRealTimeInfo; this test program links the library's objects.
void OnRealTime(KeltoRealTimeInformation* handle)
{
    const CRealTimeInfo* information = reinterpret_cast<const CRealTimeInfo*>(handle);
    std::lock_guard<std::mutex> lock(Callbacks().mutex);
    Callbacks().realTimes.push_back(SeenRealTime{information->GetUnitId(), information->GetDetectorId(),
                                                 information->GetDetectorType(), information->GetSpeed()});
}

void OnInputChanged(KeltoUnit*, int input, int value)
{
    std::lock_guard<std::mutex> lock(Callbacks().mutex);
    Callbacks().inputs.emplace_back(input, value);
}

}  // namespace

void ClientFixture::SetUp()
{
    {
        std::lock_guard<std::mutex> lock(Callbacks().mutex);
        Callbacks().notifications.clear();
        Callbacks().inputs.clear();
        Callbacks().realTimes.clear();
    }
    Callbacks().SetOnNotification(nullptr);
    unit1_.reset(new UdpPeer("127.0.0.2"));
    unit2_.reset(new UdpPeer("127.0.0.3"));
    listeningPort_ = FreeUdpPort();
}

bool ClientFixture::Start()
{
    ClientConfig config(listeningPort_, unit1_->Port(), unit2_->Port());
    Adjust(config);
    config.Write(configPath_);
    // Set before the call, so Stop also terminates a system whose initialization failed.
    running_ = true;
    return System_Initialize(configPath_.c_str(), logPath_.c_str(), &OnRealTime, nullptr, nullptr, &OnNotification,
                             &OnInputChanged) == 1;
}

void ClientFixture::Stop()
{
    if (running_) System_Terminate();
    running_ = false;
}

void ClientFixture::TearDown()
{
    Stop();
    Callbacks().SetOnNotification(nullptr);
}

}  // namespace fake
