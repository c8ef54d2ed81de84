// The input thread's requests reach the UI thread coalesced, and posting them allocates
// nothing (the input thread can be JACK's real-time thread).
#include <OwnerMailbox.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>

namespace {
thread_local bool countHere = false;
std::atomic<long> allocations{ 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (countHere)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
            countHere = true;
            for (int i = 0; i < 1000; ++i) {
                mailbox.PostField(1044);
                mailbox.PostField(1093);
            }
            mailbox.PostReset();
            mailbox.PostReset();
            mailbox.PostEditor();
            mailbox.PostField(5000); // no flag of its own: the whole editor is redrawn
            countHere = false;
        });
        input.join();
        QCOMPARE(allocations.load(), 0L);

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
