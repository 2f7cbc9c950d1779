/*
 * Keeps the port in one atomic made on first use, so it can be read even during program exit.
 */
#include "MsgBuild.h"

#include <atomic>

namespace {

std::atomic<int32_t>& ReplyPort()
{
    static std::atomic<int32_t>* port = new std::atomic<int32_t>(0);  // never destroyed
    return *port;
}

}  // namespace

void SetConfigReplyPort(int32_t port) { ReplyPort().store(port); }

int32_t GetConfigReplyPort() { return ReplyPort().load(); }
