/*
 * Turns the code and text a connection ended with into advice, and picks the address a reconnect
 * uses. ChooseErrorAdvice branches on the code and passes server ERROR texts to a phrase table,
 * and TLS setup failures and the remaining socket errors to helpers of their own. The
 * WantChangeServer flag of the result has the same meaning as the parameter of PrepareReconnect,
 * which finds the setting by index and lets MoveToNextServer rotate its addresses.
 */
#include "sessions/ErrorAdvice.h"

#include "irc/ZavAVEConst.h"
#include "platform/Socket.h"
#include "platform/TlsSocket.h"
#include "settings/CConnect.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <vector>

namespace ombrel {

namespace {

constexpr std::u16string_view CutByServer = u"・サーバーによって接続が切られました。";

// The line break goes in front of a line once there is text, so {"a", "b"} gives "a", CR LF, "b"
// with no break at the end.
TErrorAdvice Advice(const std::vector<std::u16string_view>& lines, bool wantChangeServer)
{
    TErrorAdvice advice;
    for (std::u16string_view line : lines) {
        if (!advice.Text.empty())
            advice.Text += u"\r\n";
        advice.Text += line;
    }
    advice.WantChangeServer = wantChangeServer;
    return advice;
}

bool Contains(std::u16string_view reason, std::u16string_view what)
{
    return FindText(what, reason, 1, SearchDirection::Forward, CaseMode::IgnoreCase) > 0;
}

// The views do not own their characters, so rows must be built from literals or other text that
// lives as long as the table.
struct TReasonAdvice {
    std::vector<std::u16string_view> Reasons; // any of them, ignoring case
    std::vector<std::u16string_view> Lines;
    bool WantChangeServer;
};

// The advice for the server's ERROR texts, tried in this order.
const std::vector<TReasonAdvice>& ServerErrorAdvices()
{
    // Built on the first call and kept until the program ends, which is why a reference can be
    // returned. A phrase contained in a longer one belongs below it, since the first hit ends the
    // search.
    static const std::vector<TReasonAdvice> advices = {
        {{u"Ping timeout"},
         {CutByServer, u"　回線が不安定なため、一部メッセージを送受信できていない可能性があります。",
          u"　再接続してください。"},
         false},
        {{u"Unauthorized connection"},
         {CutByServer, u"　@の後が数字などのIPアドレスの場合は、ホストが逆引きできないために",
          u"　接続が切られている可能性があります。", u"　しばらく待って再接続するか、プロバイダに連絡してください。",
          u"　@の後がホスト名の場合、外国のホスト遮断に引っかかった可能性があります。",
          u"　この場合は、IRCサーバーのホームページを確認してください。"},
         false},
        {{u"Bad Password"},
         {CutByServer, u"　このサーバーに接続するにはパスワードが必要です。",
          u"　サーバーのホームページなどで、パスワードを探してください。"},
         false},
        {{u"Bad username"},
         {CutByServer, u"　ニックネームが不適です。", u"　ニックネームがそのサーバーでは使えない可能性があります。",
          u"　ニックネームに使える文字を確認して、長い場合は9文字に減らしてください。"},
         false},
        {{u"Too many connections"},
         {CutByServer, u"　IRCサーバーの接続ユーザー制限をオーバーしました。",
          u"　複数の設定を一つにまとめてください。",
          u"　既にひとつなら、他のユーザーがIRCにつないでいる可能性があります。"},
         true},
        {{u"k-lined", u"You are not welcome to this server"},
         {CutByServer, u"　過去に同じIPのユーザーがIRCサーバーを荒らしたため", u"　あなたも接続できなくなっています。",
          u"　残念ながら、解除を待つ以外方法はありません。"},
         false},
        {{u"Authentication Timeout"},
         {CutByServer, u"　データをきちんと送信できませんでした。",
          u"　セキュリティソフトがデータの送信を切った可能性があります。",
          u"　お使いのセキュリティソフトの設定を確認してください。"},
         false},
        {{u"Denied access"},
         {CutByServer, u"　サーバーのポートのうち、致命的なものが開いています。",
          u"　Webサーバーを実行中でない場合、ウイルスの可能性があるのでスキャンしてください。",
          u"　チェックするポートは基本的に「80,1080,3128,8080,10080」です。全て試してみましょう。"},
         false},
        {{u"Excess Flood"},
         {u"・接続が切られました。", u"　10行以上のメッセージを、一度に送信しようとしませんでしたか？",
          u"　大量の★を一度に相手に渡したり、チャンネルのモードを一気に変更したりしませんでしたか？",
          u"　これらをすると接続を切られることがありますので、注意してください。"},
         false},
        {{u"status 0"},
         {u"・接続が終了し、切られました。", u"　サーバーがこれから再起動を行う可能性があります。",
          u"　別のサーバーを試してみてください。"},
         false},
    };
    return advices;
}

// The phrase may stand anywhere in the reason: "Closing Link: (ping timeout)" hits the first row
// although the case differs. A reason holding phrases of two rows gets the advice of the upper
// one, and a reason with none gets the general text without a server change.
TErrorAdvice ServerErrorAdvice(std::u16string_view reason)
{
    for (const TReasonAdvice& row : ServerErrorAdvices()) {
        for (std::u16string_view text : row.Reasons) {
            if (Contains(reason, text))
                return Advice(row.Lines, row.WantChangeServer);
        }
    }
    return Advice({u"不明なエラーです。上述の項目をGoogleなどで調べてみてください。"}, false);
}

// A TLS link that could not be set up; the reason above the advice holds OpenSSL's own text.
TErrorAdvice TlsSetupAdvice(int code)
{
    // Only a missing common version and a close during the handshake ask for the next address. The
    // other cases, the default included, keep the present one, because their advice is to correct
    // its port, TLS option or certificate.
    switch (code) {
    case tlsNotTls:
        return Advice({u"・サーバーが暗号化（TLS）ではない方法で応答しました。",
                       u"　このポートはTLSに対応していない可能性があります。",
                       u"　サーバー設定の「TLSで暗号化して接続する」を外すか、",
                       u"　TLS用のポート（多くは6697）を指定してください。"},
                      false);
    case tlsNoCommonVersion:
        return Advice({u"・サーバーと共通の暗号化方式（TLSのバージョン）がありませんでした。",
                       u"　サーバーが古いTLS 1.0/1.1にしか対応していない可能性があります。",
                       u"　安全のため、TLS 1.2より古い方式では接続しません。",
                       u"　サーバーの管理者に問い合わせるか、代替サーバーに接続してください。"},
                      true);
    case tlsClosedInHandshake:
        return Advice({u"・暗号化（TLS）の開始中に、サーバーが接続を切りました。",
                       u"　このポートがTLS用か、サーバー設定のポートを確認してください。",
                       u"　正しい場合は、サーバーが混雑している可能性があります。しばらく待って再接続してください。"},
                      true);
    case tlsHandshakeTimedOut:
        return Advice({u"・暗号化（TLS）の開始を待つ間に、タイムアウトしました。",
                       u"　このポートはTLSに対応していない可能性があります。",
                       u"　サーバー設定の「TLSで暗号化して接続する」とポートを確認してください。"},
                      false);
    case tlsClientCertificateFailed:
        return Advice({u"・クライアント証明書を読み込めませんでした。",
                       u"　サーバー設定の「暗号化とログイン」で、証明書ファイルの場所と、",
                       u"　証明書と秘密鍵を含むPEM形式のファイルであることを確認してください。"},
                      false);
    default:
        return Advice({u"・暗号化（TLS）を始められませんでした。",
                       u"　サーバーが求める暗号方式やクライアント証明書に対応できなかった可能性があります。",
                       u"　サーバー設定のポートと証明書を確認して、もう一度接続してみてください。"},
                      false);
    }
}

// Socket errors the table leaves open; the reason above the advice holds the system's own text.
TErrorAdvice OtherSocketErrorAdvice(int code)
{
    // An unknown host or a missing route concerns this address, so these move on to the next one.
    // The fallback below keeps the address.
    if (code == wsaHostNotFound)
        return Advice({u"・サーバー名からアドレスを調べられませんでした。", u"　サーバー名が正しいか確認してください。",
                       u"　正しい場合は、ネットワークへの接続を確認して、代替サーバーに接続してください。"},
                      true);
    if (code == wsaNetworkUnreachable || code == wsaHostUnreachable)
        return Advice({u"・サーバーまでの経路が見つかりませんでした。",
                       u"　ネットワークへの接続を確認して、もう一度接続してみてください。"},
                      true);
    return Advice(
        {u"・接続中に問題が起きました。", u"　ネットワークへの接続を確認して、もう一度接続してみてください。"}, false);
}

} // namespace

TErrorAdvice ChooseErrorAdvice(int code, std::u16string_view reason, bool hasAlternates)
{
    switch (code) {
    case wsaConnectionAborted:
        // The only case that looks at hasAlternates. With alternates the text speaks of a switch,
        // and the flag has to be true for a reconnect to carry it out; without them there is
        // nothing to move to.
        if (hasAlternates)
            return Advice({u"・サーバーがダウンしている可能性があります。",
                           u"　代替サーバーに切り替えました。再接続してください。"},
                          true);
        return Advice({u"・サーバーがダウンしている可能性があります。",
                       u"　代替サーバーを探してそこに接続するか、しばらくお待ちください。"},
                      false);
    case wsaConnectionReset:
        return Advice({CutByServer, u"　10行以上のメッセージを、一度に送信しようとしませんでしたか？",
                       u"　大量の★を一度に相手に渡したり、チャンネルのモードを変更したりしませんでしたか？",
                       u"　これらをすると接続を切られることがありますので、注意してください。"},
                      false);
    case wsaTimedOut:
        return Advice({u"・接続がタイムアウトしました。", u"　IRCサーバーがダウンした可能性があります。",
                       u"　接続中に発生したときは、IRCへの接続環境が不安定なことが原因かもしれません。",
                       u"　もう一度接続してみてください。"},
                      true);
    case wsaConnectionRefused:
    case dcConnectFailed:
        return Advice({u"・サーバーが存在しないか、セキュリティソフトで接続できない可能性があります。",
                       u"　お使いのセキュリティソフトの設定を確認してください。"},
                      true);
    case dcServerError:
        return ServerErrorAdvice(reason);
    case dcKilled:
        return Advice({u"・サーバーの都合により接続を切断しました。。", u"　この問題は再接続することで解決します。",
                       u"　再接続してください。"},
                      false);
    case dcNickFailure:
        return Advice({u"・不正なニックネーム変更処理によって接続が切られました。",
                       u"　該当のニックネームは使用できない可能性があります。",
                       u"　名前を変更して再接続してください。"},
                      false);
    case dcSaslFailed:
        return Advice({u"・サーバーがSASLのログインを拒否しました。",
                       u"　サーバー設定のアカウント名とパスワード（または証明書）を確認して、再接続してください。"},
                      false);
    case dcLineFailed:
        return Advice({u"上述の理由に書かれているコマンドがエラーを引き起こしました。",
                       u"この画面のスクリーンショットか、上記のコマンドと引き起こした状況をポルネ宛お送りください。"},
                      false);
    default:
        // Tested before the sign of the code, so that a TLS setup failure is neither taken for a
        // socket error nor dropped.
        if (IsTlsSetupFailure(code))
            return TlsSetupAdvice(code);
        // A code of zero or below that nothing above handles gives empty advice: no text and no
        // server change.
        return code > 0 ? OtherSocketErrorAdvice(code) : TErrorAdvice();
    }
}

// Two list layouts are handled. With server A and alternates B, C, the current address is not in
// the list: A goes to the end, B is taken from the front, and the list becomes C, A; the next move
// gives C with A, B left. If the list contains the current server, it stays as it is and only the
// position advances.
void MoveToNextServer(TIRCConnectServer& setting)
{
    // A copy, so changes to it reach the setting only through SetServers.
    std::vector<TServerAddress> servers = setting.Servers();
    // Hosts are compared ignoring case; the port plays no part in finding the current entry.
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const TServerAddress& address) {
        return SameText(std::string_view(address.Host), std::string_view(setting.Server()));
    });
    TServerAddress next;
    if (found == servers.end()) {
        // Appending before taking the front means the list cannot be empty here. A setting without
        // alternates therefore gets its own address back and its list stays empty.
        servers.push_back({setting.Server(), setting.Port()});
        next = servers.front();
        servers.erase(servers.begin());
        setting.SetServers(std::move(servers));
    } else {
        // After the last entry the search starts again at the first: with A, B, C listed and C
        // current, A is next.
        next = std::next(found) == servers.end() ? servers.front() : *std::next(found);
    }
    // Host and port come from the same entry and are set last, because the steps above still read
    // the old pair from the setting.
    setting.SetServer(next.Host);
    setting.SetPort(next.Port);
}

TIRCConnectServer* PrepareReconnect(TIRCConnectServerList& settings, int serverIndex, bool wantChangeServer)
{
    // The index may be out of date by the time a reconnect is asked for, so it is checked before
    // the list is used.
    if (serverIndex < 0 || serverIndex >= settings.Count())
        return nullptr;
    TIRCConnectServer* setting = settings.Items(serverIndex);
    // The move changes the setting in place, so the new address stays in force after this
    // reconnect.
    if (wantChangeServer)
        MoveToNextServer(*setting);
    return setting;
}

} // namespace ombrel
