// The input thread's requests reach the UI thread coalesced, and posting them allocates
// nothing (the input thread can be JACK's real-time thread).
#include <CountingNew.h>
#include <OwnerMailbox.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(OwnerMailboxTest)
#include "OwnerMailboxTest.moc"
