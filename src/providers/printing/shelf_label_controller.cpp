/*
 * Keeps the tick state of label mode and runs its two long walks as coroutines. Each walk first
 * raises its busy flag in the state, which turns a second call of the same walk away, and lowers
 * it on ending if the controller is still there. State is changed by copying it, editing the copy
 * and publishing that with setState; after a suspension it is read afresh, since ticks may have
 * changed meanwhile. Queueing waits for the settings record, then pages through the filtered
 * catalogue and hands ticked products to the label queue.
 */
#include "providers/printing/shelf_label_controller.h"

#include "platform/async/async.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/printing/shelf_label_providers.h"
#include "providers/settings/settings_providers.h"

namespace korvane {

// Neither pointer is owned. The container's reads null once it is destroyed, which makes the walks
// return early; a given timer source must outlive the controller.
ShelfLabelController::ShelfLabelController(Container &container, TimerSource *timers)
    : StateNotifier<ShelfLabelSelection>(ShelfLabelSelection())
    , m_container(&container)
    , m_timers(timers ? timers : &TimerSource::system())
{ }

void ShelfLabelController::setLabelMode(bool on)
{
    // Leaving label mode drops the ticks but not the busy flags, which belong to the walks.
    ShelfLabelSelection next = state();
    next.labelMode = on;
    if (!on) {
        next.order.clear();
        next.ids.clear();
    }
    setState(std::move(next));
}

void ShelfLabelController::toggle(const QString &productId)
{
    ShelfLabelSelection next = state();
    // ids answers membership and order keeps the sequence, so both must change together. Unticking
    // and ticking again moves a product to the end: a, b becomes b, a.
    if (next.ids.remove(productId)) {
        next.order.removeOne(productId);
    } else {
        next.ids.insert(productId);
        next.order.push_back(productId);
    }
    setState(std::move(next));
}

QCoro::Task<std::optional<ShelfLabelController::Notice>> ShelfLabelController::toggleAllMatching()
{
    if (state().selectingAll || !m_container)
        co_return std::nullopt;
    ShelfLabelSelection busy = state();
    busy.selectingAll = true;
    setState(std::move(busy));
    // Tells after a suspension whether the controller still exists. It has to be tested before
    // m_container, which is itself a member.
    const QPointer<StateNotifierBase> self(this);
    // One turn of the event loop, so the screen shows the walk has started before it runs.
    co_await delay(0);
    if (!self || !m_container)
        co_return std::nullopt;
    ShelfLabelSelection next = state();
    next.selectingAll = false;
    std::optional<Notice> notice;
    try {
        const QSet<QString> ids
                = m_container->read(productsControllerProvider)->findAllMatchingIds();
        // True when the ticks cover every match, even if there are more: with matches a and b,
        // ticks a, b, c leave c, while a alone gains b. An empty match unticks nothing.
        const bool allSelected = !ids.isEmpty() && next.ids.contains(ids);
        if (allSelected) {
            next.ids.subtract(ids);
            next.order.removeIf([&](const QString &id) { return ids.contains(id); });
        } else {
            // The walk's own order is the catalogue's name order; ticks made before come first.
            QStringList added(ids.begin(), ids.end());
            added.sort();
            for (const QString &id : std::as_const(added)) {
                if (!next.ids.contains(id)) {
                    next.ids.insert(id);
                    next.order.push_back(id);
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcCatalog).noquote() << "Select-all for shelf labels failed:" << error.what();
        // Starts again from the published state, dropping whatever the try block had changed in
        // its copy.
        next = state();
        next.selectingAll = false;
        notice = Notice { QStringLiteral("Ürünler toplu seçilemedi. Tekrar deneyin."), true };
    }
    setState(std::move(next));
    co_return notice;
}

// The settings record, loaded now if it is not yet: a holder that failed without a value is
// built again, and one still loading is waited for until it changes or the wait runs out.
QCoro::Task<bool> ShelfLabelController::settingsReady()
{
    auto holder = m_container->read(settingsNotifierProvider);
    if (holder->state().hasError() && !holder->state().hasValue()) {
        m_container->invalidate(settingsNotifierProvider);
        holder = m_container->read(settingsNotifierProvider);
    }
    // A failure ends the wait just as a value does, so the result is taken from hasValue at the
    // end and not from the wake-up.
    const auto settled = [&holder] {
        return holder->state().hasValue() || !holder->state().isLoading();
    };
    if (!settled()) {
        Completer<> done;
        const QMetaObject::Connection watching = QObject::connect(
                holder.get(), &StateNotifierBase::changed, holder.get(), [done, settled]() mutable {
                    if (settled())
                        done.complete();
                });
        const auto limit
                = m_timers->startSingleShot(kSettingsWaitMs, [done]() mutable { done.complete(); });
        // Woken by a change or after kSettingsWaitMs, 3000 ms. From here on just locals are used,
        // since the controller may be gone by now.
        co_await done.future();
        QObject::disconnect(watching);
    }
    co_return holder->state().hasValue();
}

QCoro::Task<ShelfLabelController::Notice> ShelfLabelController::queueLabels()
{
    if (state().queueing || !m_container)
        co_return Notice {};
    ShelfLabelSelection busy = state();
    busy.queueing = true;
    setState(std::move(busy));
    const QPointer<StateNotifierBase> self(this);
    // Lowers the flag on the current state, so ticks made during the walk survive unless label
    // mode ends too.
    const auto finish = [&](Notice notice, bool endLabelMode) {
        ShelfLabelSelection next = state();
        next.queueing = false;
        setState(std::move(next));
        if (endLabelMode)
            setLabelMode(false);
        return notice;
    };

    auto waiting = settingsReady();
    const bool ready = co_await waiting;
    if (!self || !m_container)
        co_return Notice {};
    const Settings *loaded = m_container->read(settingsNotifierProvider)->state().valueOrNull();
    if (!ready || !loaded)
        co_return finish({ QStringLiteral("Yazıcı ayarları henüz hazır değil.") }, false);
    // Copied because the pointer leads into the holder's state, which may be replaced while the
    // walk is suspended.
    const Settings settings = *loaded;

    // A snapshot: ticks changed during the walk do not affect what is queued.
    const QSet<QString> chosen = state().ids;
    if (chosen.isEmpty())
        co_return finish({ QStringLiteral("Etiket basılacak ürünleri seçin.") }, false);

    int count = 0;
    std::optional<Notice> failure;
    try {
        const auto repository = m_container->read(productRepositoryProvider);
        const auto queue = m_container->read(shelfLabelQueueProvider);
        for (int offset = 0;; offset += kLabelChunk) {
            const QString search = m_container->read(productSearchQueryProvider)->state();
            const std::optional<QString> category
                    = m_container->read(productCategoryFilterProvider)->state();
            const QList<ProductEntity> chunk = repository->findFiltered(
                    category, kLabelChunk, offset, search, std::nullopt, std::nullopt);
            QList<ProductEntity> picked;
            for (const ProductEntity &product : chunk) {
                if (chosen.contains(product.id))
                    picked.push_back(product);
            }
            if (!picked.isEmpty()) {
                co_await queue->queueProductLabels(picked, settings);
                // Counts products handed over, not the job count the queue returns.
                count += int(picked.size());
            }
            // The page size before picking decides the end: 1200 matches are read as 500, 500 and
            // 200, and exactly 1000 need a third, empty page.
            if (chunk.size() < kLabelChunk)
                break;
            // Between chunks the screen stays responsive.
            co_await delay(0);
            if (!self || !m_container)
                co_return Notice {};
        }
    } catch (const AppError &error) {
        // Labels of earlier chunks stay queued; the user learns why the rest were not.
        failure = Notice { error.message(), true };
    } catch (...) {
        failure = Notice { QStringLiteral("Etiketler yazdırma kuyruğuna alınamadı: ")
                                   + AsyncError::from(std::current_exception()).message,
                           true };
    }
    if (failure) {
        qCWarning(lcPrint).noquote() << "Shelf labels not queued:" << failure->text;
        co_return finish(*failure, false);
    }
    // Nothing was queued, so label mode and the ticks stay and the user can change the filters and
    // try again.
    if (count == 0)
        co_return finish(
                { QStringLiteral("Seçilen ürünler mevcut arama ve filtrelerle eşleşmiyor.") },
                false);
    co_return finish(
            { QString::number(count) + QStringLiteral(" etiket yazdırma kuyruğuna alındı.") },
            true);
}

} // namespace korvane
