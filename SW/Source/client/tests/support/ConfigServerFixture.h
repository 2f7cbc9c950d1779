// A scripted configuration server for the configuration session's tests: it decodes and encodes frames
// with the tests' own codec, hands every request to a script and answers to 127.0.0.1 at the reply
// port. ConfigServerFixture starts one on 127.0.0.2 with a configuration file pointing at it and
// captures the library's log.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CConfiguration.h"
#include "CMsg.h"
#include "CapturedLog.h"
#include "FakeUnit.h"
#include "MsgTypeTable.h"
#include "aLog.h"

namespace configtest {

using fake::Bytes;
using fake::Frame;

using fake::ReadU32;
using fake::U32;
using fake::msg::kAck;
using fake::msg::kNak;
constexpr uint16_t kLoginReply = 180;

using fake::CapturedLog;

// Text of a field at a datagram position (the payload starts at 17).
inline std::string TextAt(const Frame& f, size_t position, size_t size)
{
    std::string text;
    for (size_t i = position - 17; i < position - 17 + size && i < f.payload.size() && f.payload[i] != 0; ++i)
        text += static_cast<char>(f.payload[i]);
    return text;
}

// A configuration server that hands every request to a script; the script returns the datagrams to
// send back, each from the server's own address unless it names another peer.
class FakeConfigServer {
public:
    struct Out {
        Bytes bytes;
        fake::UdpPeer* from = nullptr;  // null: the server's own socket
    };
    using Script = std::function<std::vector<Out>(const Frame& request, int index)>;

    FakeConfigServer(const char* ip, int replyPort)
        : replyPort_(replyPort),
          responder_(ip, [this](const Frame& f, fake::UdpPeer& peer) { Handle(f, peer); })
    {
    }
    uint16_t Port() { return responder_.Port(); }
    void SetScript(Script script)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        script_ = std::move(script);
    }
    std::vector<Frame> Requests()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }
    void SetOnRequest(std::function<void()> action)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        onRequest_ = std::move(action);
    }

private:
    void Handle(const Frame& f, fake::UdpPeer& peer)
    {
        Script script;
        std::function<void()> onRequest;
        int index = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            index = static_cast<int>(requests_.size());
            requests_.push_back(f);
            script = script_;
            onRequest = onRequest_;
        }
        if (onRequest) onRequest();
        if (!script) return;
        for (const Out& out : script(f, index)) {
            fake::UdpPeer& via = out.from != nullptr ? *out.from : peer;
            via.SendTo(out.bytes, static_cast<uint16_t>(replyPort_), "127.0.0.1");
        }
    }

    int replyPort_;
    std::mutex mutex_;
    Script script_;
    std::function<void()> onRequest_;
    std::vector<Frame> requests_;
    fake::Responder responder_;
};

inline Bytes Reply(const Frame& q, uint16_t type, const Bytes& payload = Bytes(), uint32_t unitId = 1, uint16_t version = 0)
{
    return fake::Encode(unitId, type, version, q.id, payload);
}
inline Bytes Ack(const Frame& q) { return Reply(q, kAck); }
inline Bytes Nak(const Frame& q, uint8_t code, uint8_t subcode = 0) { return Reply(q, kNak, fake::NakPayload(code, subcode)); }

inline FakeConfigServer::Script Always(std::function<Bytes(const Frame&)> answer)
{
    return [answer](const Frame& f, int) { return std::vector<FakeConfigServer::Out>{{answer(f)}}; };
}

class ConfigServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMsgVersionsForTesting(1);
        CConfiguration::CloseReplyChannel();
        log_.reset(new CapturedLog());
        replyPort_ = fake::FreeUdpPort();
        server_.reset(new FakeConfigServer("127.0.0.2", replyPort_));
        settings_ = {
            {"Network/ConfigPort", std::to_string(replyPort_)},
            {"Network/Timeout", "300"},
            {"Network/Retries", "2"},
            {"Unit1/Host", "127.0.0.2"},
            {"Unit1/ConfigPort", std::to_string(server_->Port())},
        };
    }
    void TearDown() override
    {
        configuration_.reset();
        server_.reset();
        CConfiguration::CloseReplyChannel();
        log_.reset();
        ResetMsgVersionsForTesting(1);
    }

    std::string WriteSettings()
    {
        std::map<std::string, std::map<std::string, std::string>> sections;
        for (const auto& entry : settings_) {
            if (entry.second == "<none>") continue;
            size_t slash = entry.first.find('/');
            sections[entry.first.substr(0, slash)][entry.first.substr(slash + 1)] = entry.second;
        }
        std::string text;
        for (const auto& section : sections) {
            text += "[" + section.first + "]\n";
            for (const auto& key : section.second) text += key.first + " = " + key.second + "\n";
        }
        std::string path = dir_.File("client-" + std::to_string(files_++) + ".ini");
        fake::WriteFile(path, text);
        return path;
    }

    bool Make(int unitId = 1)
    {
        configuration_.reset(new CConfiguration());
        return configuration_->Initialize(unitId, WriteSettings().c_str());
    }

    // A session logged in with the given number.
    void LogIn(int32_t session = 4242)
    {
        server_->SetScript(Always([session](const Frame& f) { return Reply(f, kLoginReply, U32(session)); }));
        ASSERT_TRUE(configuration_->Login("secret"));
        ASSERT_EQ(configuration_->GetSessionId(), session);
    }

    size_t RequestCount() { return server_->Requests().size(); }

    fake::TempDir dir_;
    int files_ = 0;
    // Another host on this machine; outlives the server's thread, which may answer through it.
    fake::UdpPeer otherHost_{"127.0.0.4"};
    std::unique_ptr<CapturedLog> log_;
    int replyPort_ = 0;
    std::unique_ptr<FakeConfigServer> server_;
    std::map<std::string, std::string> settings_;
    std::unique_ptr<CConfiguration> configuration_;
};

}  // namespace configtest
