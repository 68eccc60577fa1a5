#pragma once
// The codes the session list's OnServerReply gives CTCP answers (minus the command's place in its list).

namespace ombrel {

constexpr int PingReplyCode = -2;
constexpr int VersionReplyCode = -5;

} // namespace ombrel
