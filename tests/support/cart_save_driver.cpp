// Saves the counter's cart to a file preference store again and again until it is killed, for
// the test that kills it at a random moment and then checks that the file holds one whole cart.
//
//   korvane_cart_save_driver <preference file> <rounds>
//
// Save n holds one line "p<n>" of n + 1 units, the key "k<n>", paid amount n and, for odd n, the
// mixed payment with a card part of n. It stops after <rounds> saves and when the process that
// started it dies.
#include "infrastructure/sales/cart_persistence_service.h"
#include "platform/prefs/json_file_preferences.h"

#include <QCoreApplication>

#include <cstdlib>

#include <unistd.h>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace korvane;

int main(int argc, char **argv)
{
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 2;
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    CartPersistenceService service(std::make_shared<JsonFilePreferences>(args.at(1)));
    const qint64 rounds = args.at(2).toLongLong();
    for (qint64 n = 0; n < rounds; ++n) {
        SalesFlowState cart;
        const QString id = QStringLiteral("p%1").arg(n);
        ProductEntity product;
        product.id = id;
        product.name = id;
        product.price = 1.0;
        cart.cartQuantities.set(id, n + 1);
        cart.cartProducts.set(id, product);
        cart.status = n % 2 ? SalesFlowStatus::failed : SalesFlowStatus::paymentPending;
        cart.idempotencyKey = QStringLiteral("k%1").arg(n);
        cart.paidAmount = static_cast<double>(n);
        if (n % 2) {
            cart.paymentMethod = QStringLiteral("karma");
            cart.karmaCard = static_cast<double>(n);
        }
        service.saveCart(cart);
        const QByteArray line = "saved " + QByteArray::number(n) + '\n';
        if (::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size()))
            != line.size())
            return 3;
    }
    return 0;
}
