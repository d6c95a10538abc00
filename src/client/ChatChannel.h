#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KeepOnlineDuringWaits;
class PresenceChannel;
class Waits;
struct Session;
struct Settings;

// The main window's presence and chat: the channel to the presence service, kept online
// through every wait of the program while it runs. What the channel delivers comes out as
// this object's signals, for the window to show; the texts are the window's.
class ChatChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatChannel)

public:
    ChatChannel(Session& session, const Settings& settings, Waits& waits);
    ~ChatChannel() override;

    // Logs in (the login datagram), and from then on the waits keep the user online.
    void Start();
    // Sends one chat line (GBK); false, and sendFailed, when the send fails.
    bool SendText(std::string_view gbkText);
    // Shutdown: the waits stop keeping online, then the logout notice goes out.
    void Close();

    // The channel itself, for the tests that drive it.
    PresenceChannel& Channel() { return *m_channel; }

signals:
    // A plain message of the channel's own (the socket could not be made or watched).
    void socketError(const QString& text);
    void loginFailed();
    void loginRefused();
    void sendFailed();
    void onlineList(const std::vector<std::string>& gbkNames);
    void refreshCommand();
    void hintCommand();
    void chatLine(const std::string& gbkText);

private:
    std::unique_ptr<PresenceChannel> m_channel;
    std::unique_ptr<KeepOnlineDuringWaits> m_keepOnline; // goes before the channel it sends on
    Waits& m_waits;                                      // the program's, which outlive the window
    std::size_t m_waitListener = 0;                      // the keep-online's, on m_waits
};
