#pragma once
// Constants of the IRC engine shared with the sessions.
#include <cstdint>

namespace ombrel {

enum class TIRCMemberChangeType : std::uint8_t { mctJoin, mctPart, mctKick, mctQuit, mctNames, mctMode };

// Why a connection ended (TIRCSend::DisconnectCode); values above 0 are Windows Sockets error numbers.
constexpr int dcNone = 0;
constexpr int dcQuitSent = -1;
constexpr int dcConnectFailed = -2;
constexpr int dcServerError = -3;
constexpr int dcKilled = -4;
constexpr int dcNickFailure = -5;
constexpr int dcLineFailed = -6;

constexpr std::uint16_t DefaultIRCPort = 6667;
constexpr int DefaultReadTimeout = 4000; // milliseconds per read attempt
constexpr int RegistrationTimeouts = 10; // silent reads before the registration watchdog fires
// A registered link that brings nothing for IdlePing milliseconds is asked with a PING; with no line in
// PingTimeout milliseconds after it, the link counts as dead.
constexpr int DefaultIdlePing = 120000;
constexpr int DefaultPingTimeout = 60000;

// RejoinState of a channel.
constexpr std::uint8_t rjNone = 0;
constexpr std::uint8_t rjCycleForOps = 1;
constexpr std::uint8_t rjProbeCodePage = 2;

} // namespace ombrel
