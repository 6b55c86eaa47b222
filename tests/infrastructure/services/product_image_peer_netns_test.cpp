// Two workstations on a real network: each node runs in its own network namespace, the two joined
// by a veth pair, with the program's own ports, broadcast discovery and loopback filter. Needs
// root and iproute2; elsewhere the test is skipped.
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/services/product_image_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

namespace korvane {
namespace {

using test::pictureBytes;

// Runs one `ip` command to its end, within 10 s. It succeeds only when the process finished, did
// not crash and returned 0; a tool that could not be started counts as a failure too. On failure
// the command line and its standard error go to `error`, which may be null when the caller does
// not care.
bool runIp(const QStringList &arguments, QString *error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit
        || ip.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip ") + arguments.join(u' ') + QStringLiteral(": ")
                    + QString::fromLocal8Bit(ip.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// Two namespaces "a" and "b" with 10.213.7.1 and 10.213.7.2 on the ends of one veth pair.
class TwoNamespaces
{
public:
    // Only makes the names; create() touches the system. The process id in them, as in
    // kvimg-a-4711, keeps two test runs on one machine from taking each other's namespaces.
    TwoNamespaces()
    {
        const QString tag = QString::number(::getpid());
        m_a = QStringLiteral("kvimg-a-") + tag;
        m_b = QStringLiteral("kvimg-b-") + tag;
    }

    // Deletes both names whatever create() achieved, so a half-made pair is cleared as well, and
    // ignores the errors for those that never existed. The veth ends live inside the namespaces
    // and go with them.
    ~TwoNamespaces()
    {
        runIp({ QStringLiteral("netns"), QStringLiteral("del"), m_a }, nullptr);
        runIp({ QStringLiteral("netns"), QStringLiteral("del"), m_b }, nullptr);
    }

    // Empty when the namespaces stand; otherwise why they could not be made.
    QString create()
    {
        if (::geteuid() != 0)
            return QStringLiteral("network namespaces need root");
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            return QStringLiteral("the ip tool (iproute2) is not installed");
        // Namespace, device and address of each end, in the order the loop below unpacks them.
        // Both addresses lie in one /24, so the nodes reach each other directly over the pair.
        const QString ends[][3]
                = { { m_a, QStringLiteral("kva"), QStringLiteral("10.213.7.1/24") },
                    { m_b, QStringLiteral("kvb"), QStringLiteral("10.213.7.2/24") } };
        QString error;
        // The chain stops at the first command that fails, so `error` tells about that one. Each
        // veth end is created directly inside its namespace, which is why kva and kvb need no
        // process id: they never meet a device of the host.
        const bool made = runIp({ QStringLiteral("netns"), QStringLiteral("add"), m_a }, &error)
                && runIp({ QStringLiteral("netns"), QStringLiteral("add"), m_b }, &error)
                && runIp({ QStringLiteral("link"),
                           QStringLiteral("add"),
                           QStringLiteral("kva"),
                           QStringLiteral("netns"),
                           m_a,
                           QStringLiteral("type"),
                           QStringLiteral("veth"),
                           QStringLiteral("peer"),
                           QStringLiteral("name"),
                           QStringLiteral("kvb"),
                           QStringLiteral("netns"),
                           m_b },
                         &error);
        if (!made)
            return QStringLiteral("could not make network namespaces: ") + error;
        for (const auto &[ns, device, address] : ends) {
            const bool up = runIp({ QStringLiteral("-n"),
                                    ns,
                                    QStringLiteral("addr"),
                                    QStringLiteral("add"),
                                    address,
                                    QStringLiteral("dev"),
                                    device },
                                  &error)
                    && runIp({ QStringLiteral("-n"),
                               ns,
                               QStringLiteral("link"),
                               QStringLiteral("set"),
                               device,
                               QStringLiteral("up") },
                             &error)
                    && runIp({ QStringLiteral("-n"),
                               ns,
                               QStringLiteral("link"),
                               QStringLiteral("set"),
                               QStringLiteral("lo"),
                               QStringLiteral("up") },
                             &error)
                    // The limited broadcast 255.255.255.255 leaves by the default route.
                    && runIp({ QStringLiteral("-n"),
                               ns,
                               QStringLiteral("route"),
                               QStringLiteral("add"),
                               QStringLiteral("default"),
                               QStringLiteral("dev"),
                               device },
                             &error);
            if (!up)
                return QStringLiteral("could not set up the veth pair: ") + error;
        }
        return {};
    }

    const QString &a() const { return m_a; }
    const QString &b() const { return m_b; }

private:
    QString m_a;
    QString m_b;
};

// A node process inside a namespace; its files live in `home`.
class Node
{
public:
    Node(const QString &ns, const QString &home, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_HOME"), home);
        // A cloud that refuses at once, so a missing picture fails fast instead of leaving the
        // namespace.
        env.insert(QStringLiteral("KORVANE_API_BASE"), QStringLiteral("http://127.0.0.1:9/api/v1"));
        m_process.setProcessEnvironment(env);
        // Standard error goes straight to the test's own log, which leaves only standard output
        // for lineStartingWith() to parse.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("ip"),
                        QStringList { QStringLiteral("netns"),
                                      QStringLiteral("exec"),
                                      ns,
                                      QStringLiteral(KORVANE_IMAGE_PEER_NODE_PATH) }
                                + arguments);
    }

    // Closes the node's standard input and gives it 5 s to leave by itself, then kills it. Either
    // way the process is waited for, so that none is still inside a namespace when that is
    // deleted.
    ~Node()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The next line of output that starts with `prefix`, without it; empty when none comes.
    QString lineStartingWith(const QString &prefix, int timeoutMs)
    {
        QString found;
        test::waitUntil(
                [&] {
                    // Buffered lines are used up before the process state is looked at, so the
                    // last words of a node that has just exited are still found. A node that is
                    // gone ends the wait early instead of using up the timeout.
                    while (m_process.canReadLine()) {
                        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                        m_output.append(line);
                        if (line.startsWith(prefix)) {
                            found = line.mid(prefix.size());
                            return true;
                        }
                    }
                    return m_process.state() == QProcess::NotRunning;
                },
                timeoutMs);
        return found;
    }

    QStringList output() const { return m_output; }

private:
    QProcess m_process;
    // The lines read so far, matching or not, for the failure messages.
    QStringList m_output;
};

TEST(ProductImagePeerNetworkTest, AWorkstationFetchesFromAPeerInAnotherNamespace)
{
    // Declared before the nodes, as is `homes`, so it is destroyed after them: the processes end
    // first, then their folders and namespaces go.
    TwoNamespaces namespaces;
    if (const QString why = namespaces.create(); !why.isEmpty())
        GTEST_SKIP() << "skipped: " << why.toStdString();

    test::TempDir homes;
    const QByteArray x = pictureBytes(1), y = pictureBytes(2);
    const QString xId = ProductImageFiles::imageIdFor(x, QStringLiteral("png"));
    const QString yId = ProductImageFiles::imageIdFor(y, QStringLiteral("png"));
    // The picture folder of the second node, below the home it is given later. It is filled before
    // that node starts.
    const QString peerFolder = homes.filePath(QStringLiteral("b/support/product_images"));
    QDir().mkpath(peerFolder);
    ASSERT_TRUE(test::writeFile(peerFolder + u'/' + xId, x));
    // The peer holds other bytes under y's name: they must not be taken.
    ASSERT_TRUE(test::writeFile(peerFolder + u'/' + yId, pictureBytes(3)));

    const QString company = QStringLiteral("company-netns");
    // The syncing node starts first, so it is already listening when the serving one comes up.
    // Both are given the same company, and neither product has its picture in the home of this
    // node.
    Node syncing(namespaces.a(),
                 homes.filePath(QStringLiteral("a")),
                 { QStringLiteral("--company"),
                   company,
                   QStringLiteral("--product"),
                   QStringLiteral("p1=device-image://") + xId,
                   QStringLiteral("--product"),
                   QStringLiteral("p2=device-image://") + yId,
                   QStringLiteral("--sync") });
    ASSERT_EQ(syncing.lineStartingWith(QStringLiteral("started"), 15000), QString())
            << syncing.output().join(u'\n').toStdString();
    Node serving(namespaces.b(),
                 homes.filePath(QStringLiteral("b")),
                 { QStringLiteral("--company"), company });
    ASSERT_TRUE(serving.output().isEmpty());
    serving.lineStartingWith(QStringLiteral("started"), 15000);

    // Splitting an empty answer gives a list with one empty entry, so a node that printed nothing
    // fails the check below with its output shown.
    const QStringList peers = syncing.lineStartingWith(QStringLiteral("peers "), 30000).split(u',');
    EXPECT_TRUE(peers.contains(QStringLiteral("10.213.7.2")))
            << syncing.output().join(u'\n').toStdString();
    // One of two: x matches its name at the peer, while y has wrong bytes there and the cloud
    // refuses the connection.
    EXPECT_EQ(syncing.lineStartingWith(QStringLiteral("obtained "), 30000), u"1");

    const QDir folder(homes.filePath(QStringLiteral("a/support/product_images")));
    EXPECT_EQ(test::readFile(folder.filePath(xId)), x);
    EXPECT_FALSE(folder.exists(yId));
    EXPECT_TRUE(folder.entryList({ QStringLiteral("*.part") }, QDir::AllEntries).isEmpty());
}

} // namespace
} // namespace korvane
