#include "ActivityPacer.h"

#include "OwnerMailbox.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace velkor {

ActivityPacer::ActivityPacer(OwnerMailbox& mailbox, std::function<bool()> look, QObject* parent)
    : QObject(parent)
    , mailbox_(mailbox)
    , look_(std::move(look))
{
    timer_.setSingleShot(true);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ActivityPacer::OnInterval);
    connect(&mailbox_, &OwnerMailbox::activity, this, &ActivityPacer::OnWake);
}

ActivityPacer::~ActivityPacer()
{
    if (watching_)
        QCoreApplication::instance()->removeEventFilter(this);
}

void ActivityPacer::WatchUserInput()
{
    if (watching_ || QCoreApplication::instance() == nullptr)
        return;
    watching_ = true;
    QCoreApplication::instance()->installEventFilter(this);
}

bool ActivityPacer::Look()
{
    ++looks_;
    return look_();
}

void ActivityPacer::OnWake()
{
    if (timer_.isActive())
        return; // within an interval: its end looks, the flag still raised
    ++wakes_;
    Look();
    timer_.start(); // the flag stays raised until an interval finds nothing new
}

void ActivityPacer::LookNow()
{
    if (Look() && !timer_.isActive())
        timer_.start();
}

void ActivityPacer::OnInterval()
{
    if (Look()) {
        rearmed_ = false;
        timer_.start(); // traffic flows or a light fades: the flag stays raised
        return;
    }
    if (rearmed_) {
        rearmed_ = false; // an interval after the re-arm nothing has moved: asleep
        return;
    }
    mailbox_.RearmActivity();
    rearmed_ = true;
    // What moved between that look and the re-arm raised no wake-up: it is seen now, or
    // (a count the play path wrote just before it found the flag still raised) by the look
    // one interval later, long after that write has reached this thread.
    Look();
    timer_.start();
}

bool ActivityPacer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        // The event goes on to its widget first; one look after the loop has run it.
        if (!userLookPosted_) {
            userLookPosted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    userLookPosted_ = false;
                    LookNow();
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velkor
