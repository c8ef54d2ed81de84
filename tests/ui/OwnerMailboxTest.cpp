// The input thread's requests reach the UI thread coalesced, posting them allocates nothing
// (the input thread can be JACK's real-time thread), and no post is ever left undelivered.
#include <CountingNew.h>
#include <OwnerMailbox.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <set>
#include <thread>

using velkor::OwnerMailbox;

class OwnerMailboxTest : public QObject {
    Q_OBJECT
private slots:
    void requestsFromAnotherThreadArriveOnceWithoutAllocating()
    {
        OwnerMailbox mailbox;
        std::multiset<int> fields;
        int resets = 0, editors = 0;
        connect(&mailbox, &OwnerMailbox::fieldChanged, this, [&](int control) { fields.insert(control); });
        connect(&mailbox, &OwnerMailbox::resetRequested, this, [&] { ++resets; });
        connect(&mailbox, &OwnerMailbox::editorChanged, this, [&] { ++editors; });

        std::thread input([&] {
            velkor::test::CountOnThisThread(true);
            for (int i = 0; i < 1000; ++i) {
                mailbox.PostField(1044);
                mailbox.PostField(1093);
            }
            mailbox.PostReset();
            mailbox.PostReset();
            mailbox.PostEditor();
            mailbox.PostField(5000); // no flag of its own: the whole editor is redrawn
            velkor::test::CountOnThisThread(false);
        });
        input.join();
        QCOMPARE(velkor::test::Allocations(), 0L);

        QElapsedTimer timer;
        timer.start();
        while (resets == 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        QCOMPARE(fields, (std::multiset<int>{ 1044, 1093 }));
        QCOMPARE(resets, 1);
        QCOMPARE(editors, 1);

        // Later requests wake the UI thread again.
        std::thread([&] { mailbox.PostField(1050); }).join();
        timer.restart();
        while (fields.count(1050) == 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCOMPARE(fields.count(1050), std::size_t{ 1 });
    }

    // The play path's news: posted from another thread without allocating, it wakes the
    // UI thread once and stays raised (every delivery says so, nothing more is written)
    // until the UI thread re-arms it; then the next post wakes again.
    void activityWakesOncePerRearm()
    {
        OwnerMailbox mailbox;
        int reports = 0;
        connect(&mailbox, &OwnerMailbox::activity, this, [&] { ++reports; });
        const auto post = [&](int times) {
            std::thread([&] {
                velkor::test::CountOnThisThread(true);
                for (int i = 0; i < times; ++i)
                    mailbox.OnActivity();
                velkor::test::CountOnThisThread(false);
            }).join();
        };
        post(500);
        QCOMPARE(velkor::test::Allocations(), 0L);
        QCOMPARE(mailbox.ActivityWakes(), std::uint64_t{ 1 });
        QTRY_COMPARE(reports, 1);

        post(500); // still raised: no wake-up
        mailbox.PostEditor(); // another request's delivery reports it again
        QTRY_COMPARE(reports, 2);
        QCOMPARE(mailbox.ActivityWakes(), std::uint64_t{ 1 });

        mailbox.RearmActivity();
        post(3);
        QCOMPARE(mailbox.ActivityWakes(), std::uint64_t{ 2 });
        QTRY_COMPARE(reports, 3);
    }

    // Regression: a post that landed while the UI thread was delivering (after the wake-up
    // flag was cleared, before the pipe was emptied) lost its byte in the pipe, and with the
    // flag left set every later post skipped waking the UI thread: the input went deaf. A
    // producer posts without pause while the UI thread delivers; each delivery must be
    // followed by another. On an idle machine the old order went deaf within the first few
    // deliveries.
    void postsWhileDeliveringAreNeverStranded()
    {
        OwnerMailbox mailbox;
        long deliveries = 0; // UI thread only
        connect(&mailbox, &OwnerMailbox::fieldChanged, this, [&](int) { ++deliveries; });
        std::atomic<bool> stop{ false };
        std::thread input([&] {
            while (!stop.load()) {
                mailbox.PostField(1044);
                std::this_thread::yield(); // lets a UI thread on the same core deliver
            }
        });
        auto join = qScopeGuard([&] {
            stop = true;
            input.join();
        });

        constexpr long kDeliveries = 200;
        QElapsedTimer sinceLast;
        sinceLast.start();
        long seen = 0;
        while (seen < kDeliveries) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (deliveries != seen) {
                seen = deliveries;
                sinceLast.restart();
            } else if (sinceLast.elapsed() > 5000) {
                QFAIL(
                    qPrintable(QStringLiteral("the input thread's posts stopped arriving after %1 deliveries")
                                   .arg(seen)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(OwnerMailboxTest)
#include "OwnerMailboxTest.moc"
