// Fills the counter's cart as a cashier would, through the program's own cart state holder over
// the shop's database and a file preference store, then waits to be killed, for the test that
// starts the program again and expects the cart back.
//
//   korvane_sale_cart_driver <database file> <preference file> <product id>=<quantity>...
//
// A weighed product's quantity is grams. It prints "ready" once every line is in the cart, and
// dies with the process that started it.
#include "domain/models/product_entity.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/container/container.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/sales/sales_flow_controller.h"

#include <QCoreApplication>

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
    if (args.size() < 4)
        return 2;
    auto database = std::make_shared<LegacyDatabase>(args.at(1));
    Container container({ databaseProvider.overrideWithValue(database),
                          sharedPreferencesProvider.overrideWithValue(
                                  std::make_shared<JsonFilePreferences>(args.at(2))) });
    const auto flow = container.read(salesFlowProvider);
    const auto products = container.read(productsControllerProvider);
    for (const QString &line : args.mid(3)) {
        const std::optional<ProductEntity> product
                = products->findProductByIdOrBarcode(line.section(u'=', 0, 0));
        if (!product)
            return 4;
        const qint64 quantity = line.section(u'=', 1).toLongLong();
        if (product->isWeighed())
            flow->addMeasuredToCart(*product, quantity);
        else
            for (qint64 i = 0; i < quantity; ++i)
                flow->addToCart(*product);
    }
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 3;
    return app.exec();
}
