/*
 * Wraps a PresenceChannel it owns and re-emits each of its signals unchanged as its own, so the
 * window connects only to this object. From Start on, a KeepOnlineDuringWaits helper is tied to
 * the program's Waits through a listener. Close and the destructor both remove that listener, but
 * only while the helper exists, so it is forgotten once whichever runs first.
 */
#include "client/ChatChannel.h"

#include "core/Waits.h"
#include "net/KeepOnlineDuringWaits.h"
#include "net/PresenceChannel.h"

ChatChannel::ChatChannel(Session& session, const Settings& settings, Waits& waits)
    : m_channel(std::make_unique<PresenceChannel>(session, settings))
    , m_waits(waits)
{
    PresenceChannel* channel = m_channel.get();
    // Signal-to-signal connections: each PresenceChannel emission re-emits the matching
    // ChatChannel signal with the same arguments.
    connect(channel, &PresenceChannel::socketError, this, &ChatChannel::socketError);
    connect(channel, &PresenceChannel::loginFailed, this, &ChatChannel::loginFailed);
    connect(channel, &PresenceChannel::loginRefused, this, &ChatChannel::loginRefused);
    connect(channel, &PresenceChannel::sendFailed, this, &ChatChannel::sendFailed);
    connect(channel, &PresenceChannel::refreshCommand, this, &ChatChannel::refreshCommand);
    connect(channel, &PresenceChannel::onlineList, this, &ChatChannel::onlineList);
    connect(channel, &PresenceChannel::chatLine, this, &ChatChannel::chatLine);
    connect(channel, &PresenceChannel::hintCommand, this, &ChatChannel::hintCommand);
}

ChatChannel::~ChatChannel()
{
    // The helper exists only between Start and Close, so this skips Forget when no listener was
    // added or Close already removed it.
    if (m_keepOnline)
        m_waits.Forget(m_waitListener);
}

void ChatChannel::Start()
{
    m_channel->Start();
    // The channel's timer cannot fire while the window waits on the network or the database.
    m_keepOnline = std::make_unique<KeepOnlineDuringWaits>(*m_channel);
    // Both callbacks capture this, so the listener must be forgotten before this object goes,
    // which the destructor does when Close was not called.
    m_waitListener =
        m_waits.Listen([this] { m_keepOnline->Begin(); }, [this] { m_keepOnline->End(); });
}

bool ChatChannel::SendText(std::string_view gbkText)
{
    return m_channel->SendText(gbkText);
}

void ChatChannel::Close()
{
    // Removing the listener and the helper first means no Begin or End reaches the channel while
    // or after it logs out.
    if (m_keepOnline) {
        m_waits.Forget(m_waitListener);
        m_keepOnline.reset();
    }
    m_channel->Logout();
}
