// The start's heap room: what the main thread allocates after the reservation lands in memory advised for huge
// pages, and blocks freed during the start do not hand the room back to the system.
#include "app/StartupHeap.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The flags the kernel shows for the mapping holding `address` ("rd wr mr mw me ac hg" …), empty if not found.
QByteArrayList mappingFlags(const void *address)
{
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto where = quintptr(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        // A mapping starts with its range, "55e071911000-55e072a02000 rw-p …"; its attributes follow.
        const QByteArray first = line.left(line.indexOf(' '));
        const qsizetype dash = first.indexOf('-');
        bool okFrom = false, okTo = false;
        const quintptr from = dash > 0 ? first.left(dash).toULongLong(&okFrom, 16) : 0;
        const quintptr to = dash > 0 ? first.mid(dash + 1).toULongLong(&okTo, 16) : 0;
        if (okFrom && okTo)
            inside = from <= where && where < to;
        else if (inside && line.startsWith("VmFlags:"))
            return line.mid(8).simplified().split(' ');
    }
    return {};
}

} // namespace

class tst_StartupHeap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roomIsAdvisedForHugePagesAndKeptThroughTheStart()
    {
        constexpr std::size_t room = std::size_t(8) << 20;
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer brings an allocator of its own");
#endif
        const std::size_t reserved = vesko::reserveStartupHeap(room);
        QVERIFY(reserved >= room);
        const auto top = quintptr(sbrk(0));

        // Small objects, as a store's load makes them.
        std::vector<std::unique_ptr<char[]>> objects;
        for (int i = 0; i < 4000; ++i)
            objects.emplace_back(new char[200]());
        QCOMPARE(quintptr(sbrk(0)), top);
        if (QFile::exists(u"/sys/kernel/mm/transparent_hugepage/enabled"_s))
            QVERIFY2(mappingFlags(objects.back().get()).contains("hg"),
                     mappingFlags(objects.back().get()).join(' ').constData());

        objects.clear();
        QCOMPARE(quintptr(sbrk(0)), top);
        vesko::endStartupHeap();
        // The allocator goes on serving blocks of every size afterwards.
        std::unique_ptr<char[]> large(new char[std::size_t(12) << 20]());
        std::unique_ptr<char[]> small(new char[64]());
        QVERIFY(large && small);
    }
};

VESKO_TEST_MAIN(tst_StartupHeap)
#include "tst_StartupHeap.moc"
