/*
 * Drives a Container through small graphs of providers and checks when values are built, cached,
 * overridden, updated and released. The providers are constants at namespace scope whose factories
 * write to one global probe, while a recording observer notes what the container reports. A
 * typical test makes a container, reads a provider so that its dependencies get built, then
 * invalidates, sets or destroys something and compares both logs. Overrides and automatic release
 * run as parameterised tests, each case supplying its own actions. The probe is shared by all
 * tests, so the fixture clears it before each one.
 */
#include "platform/container/container.h"

#include "platform/container/async_value.h"
#include "platform/container/state_notifier.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

// What the test providers did: how often each factory ran, and the dispose callbacks in the
// order they ran.
struct Probe
{
    // Keyed by provider name. Some tests compare the whole map, so an unexpected build fails them
    // as surely as a missing one; looking up an absent name with [] would add a zero entry.
    QMap<QString, int> builds;
    QStringList log;
    // Number of coming flakyProvider builds that are to throw; each failure takes one off.
    int failuresLeft = 0;

    // Assigning a fresh Probe also clears failuresLeft, so an unused failure cannot leak into the
    // next test.
    void reset() { *this = Probe(); }
};
// Global because the factories below capture nothing and have no other way to report to a test.
Probe probe;

struct Box
{
    int value = 0;
};

// Makes a new object on every call, so comparing pointers tells a cached value from a rebuilt one
// even when the numbers are equal.
std::shared_ptr<Box> box(int value)
{
    return std::make_shared<Box>(Box { value });
}

// The graph most cases use: a diamond where A watches B and C, and C watches B.
const Provider<Box> bProvider { "b", [](Ref &ref) {
                                   ++probe.builds["b"];
                                   ref.onDispose([] { probe.log << QStringLiteral("dispose b"); });
                                   return box(1);
                               } };
const Provider<Box> cProvider { "c", [](Ref &ref) {
                                   ++probe.builds["c"];
                                   // This watch makes C a dependent of B: dropping B drops C as
                                   // well. With B at 1, C holds 11.
                                   const auto b = ref.watch(bProvider);
                                   ref.onDispose([] { probe.log << QStringLiteral("dispose c"); });
                                   return box(b->value + 10);
                               } };
const Provider<Box> aProvider { "a", [](Ref &ref) {
                                   ++probe.builds["a"];
                                   const auto b = ref.watch(bProvider);
                                   const auto c = ref.watch(cProvider);
                                   // Two callbacks on one build make their order visible: the log
                                   // shows a2 before a1, the last registered running first.
                                   ref.onDispose([] { probe.log << QStringLiteral("dispose a1"); });
                                   ref.onDispose([] { probe.log << QStringLiteral("dispose a2"); });
                                   return box(b->value + c->value);
                               } };
// Reads B without watching it.
const Provider<Box> readerProvider { "reader", [](Ref &ref) {
                                        ++probe.builds["reader"];
                                        // Yields B's value of 1, but records no dependency, so
                                        // this value survives when B is invalidated.
                                        return box(ref.read(bProvider)->value);
                                    } };

// A plain value, set from outside, and a provider derived from it.
const Provider<int> countProvider { "count", [](Ref &) {
                                       // Starts at 0 and is replaced in the tests through
                                       // Container::set, without running this factory again.
                                       return std::make_shared<int>(0);
                                   } };
const Provider<Box> doubledProvider { "doubled", [](Ref &ref) {
                                         ++probe.builds["doubled"];
                                         return box(*ref.watch(countProvider) * 2);
                                     } };

// Fails while probe.failuresLeft > 0, after registering a dispose callback.
const Provider<Box> flakyProvider { "flaky", [](Ref &ref) {
                                       ++probe.builds["flaky"];
                                       // Registered ahead of the possible throw, so a failed build
                                       // has something to release.
                                       ref.onDispose([] {
                                           probe.log << QStringLiteral("dispose flaky");
                                       });
                                       if (probe.failuresLeft > 0) {
                                           // Lowered before the throw so that a retry can succeed:
                                           // with failuresLeft at 1, the first build throws and
                                           // leaves 0, and the second returns 5.
                                           --probe.failuresLeft;
                                           throw std::runtime_error("flaky failed");
                                       }
                                       return box(5);
                                   } };

// Declared ahead of its definition because loopX and loopY name each other; extern without an
// initialiser makes this a declaration only.
extern const Provider<Box> loopYProvider;
// The factory may name its own provider because the lambda runs only at a read, long after the
// constant has been initialised.
const Provider<Box> selfProvider { "self", [](Ref &ref) {
                                      return ref.watch(selfProvider);
                                  } };
const Provider<Box> loopXProvider { "loopX", [](Ref &ref) {
                                       return ref.watch(loopYProvider);
                                   } };
const Provider<Box> loopYProvider { "loopY", [](Ref &ref) {
                                       // Uses read where loopX uses watch, so the cycle has to be
                                       // noticed for plain reads too, not just for recorded
                                       // dependencies.
                                       return ref.read(loopXProvider);
                                   } };

// Misuse during a build, and a Ref kept past its build as a state holder keeps it.
const Provider<Box> invalidatesWhileBuiltProvider { "invalidatesWhileBuilt", [](Ref &ref) {
                                                       // Watching B first makes the provider under
                                                       // construction a dependent of B, so the invalidation
                                                       // on the next line would reach the unfinished build.
                                                       // The container throws there and the return is not
                                                       // reached.
                                                       ref.watch(bProvider);
                                                       ref.container().invalidate(bProvider);
                                                       return box(0);
                                                   } };
const Provider<Box> invalidatesSelfWhileBuiltProvider { "invalidatesSelfWhileBuilt", [](Ref &ref) {
                                                           ref.invalidateSelf();
                                                           return box(0);
                                                       } };
// Holds a copy of the Ref from the latest keepsRefProvider build. It outlives the container of the
// test that fills it, so that test empties it at the end.
std::optional<Ref> keptRef;
const Provider<Box> keepsRefProvider { "keepsRef", [](Ref &ref) {
                                          keptRef = ref;
                                          return box(0);
                                      } };

const Provider<Box> autoProvider { "auto",
                                   [](Ref &ref) {
                                       ++probe.builds["auto"];
                                       ref.onDispose(
                                               [] { probe.log << QStringLiteral("dispose auto"); });
                                       return box(7);
                                   },
                                   AutoDispose::Yes };
// Passes no AutoDispose argument, unlike autoProvider. Once read, it keeps its value and, by
// watching, keeps autoProvider alive with it.
const Provider<Box> autoWatcherProvider { "autoWatcher", [](Ref &ref) {
                                             return box(ref.watch(autoProvider)->value);
                                         } };

// A family argument with equality and a hash but no text form, which makes the family fall back to
// a name starting with # for the argument.
struct Unprintable
{
    int id = 0;
    bool operator==(const Unprintable &) const = default;
};
size_t qHash(const Unprintable &u, size_t seed = 0)
{
    // The :: is needed: inside this namespace the overload above hides the global qHash functions,
    // and an int argument would not bring them back.
    return ::qHash(u.id, seed);
}

// Values follow the argument, 3 giving 300 and 4 giving 400, so a mixed-up member shows in the
// number. All members count under one probe key.
const ProviderFamily<Box, int> boxFamily { "boxFamily", [](Ref &, const int &arg) {
                                              ++probe.builds[QStringLiteral("boxFamily")];
                                              return box(arg * 100);
                                          } };
const ProviderFamily<Box, QString> textFamily { "textFamily", [](Ref &, const QString &arg) {
                                                   return box(int(arg.size()));
                                               } };
const ProviderFamily<Box, Unprintable> opaqueFamily { "opaqueFamily",
                                                      [](Ref &, const Unprintable &arg) {
                                                          return box(arg.id);
                                                      } };

class CounterNotifier : public StateNotifier<int>
{
public:
    CounterNotifier()
        : StateNotifier<int>(0)
    { }
};
const Provider<CounterNotifier> counterProvider { "counter", [](Ref &) {
                                                     return std::make_shared<CounterNotifier>();
                                                 } };
const Provider<Box> counterViewProvider { "counterView", [](Ref &ref) {
                                             ++probe.builds["counterView"];
                                             // Takes the state as it is at build time. The view
                                             // stays current only because a state change in the
                                             // watched holder drops this value, and the next read
                                             // builds it again.
                                             return box(ref.watch(counterProvider)->state());
                                         } };

using AsyncInt = StateNotifier<AsyncValue<int>>;
// Starts in the loading state, so the first setState in a test moves away from a state that
// carries no error.
const Provider<AsyncInt> asyncIntProvider { "asyncInt", [](Ref &) {
                                               return std::make_shared<AsyncInt>(
                                                       AsyncValue<int>::loading());
                                           } };

// Writes every hook call as one line.
class RecordingObserver : public ProviderObserver
{
public:
    void added(const QString &p, const ProviderValue &) override
    {
        calls << QStringLiteral("added ") + p;
    }
    // Keeps only the latest pair of values, so a test must look at them before causing another
    // update.
    void
    updated(const QString &p, const ProviderValue &previous, const ProviderValue &next) override
    {
        calls << QStringLiteral("updated ") + p;
        lastPrevious = previous;
        lastNext = next;
    }
    void disposed(const QString &p) override { calls << QStringLiteral("disposed ") + p; }
    void failed(const QString &p, const std::exception_ptr &error) override
    {
        // Puts the exception's text after the name, as in "failed flaky: flaky failed", so tests
        // can check both who failed and why.
        calls << QStringLiteral("failed ") + p + QStringLiteral(": ") + exceptionMessage(error);
    }

    QStringList calls;
    ProviderValue lastPrevious;
    ProviderValue lastNext;
};

// Gives each test a cleared probe, a new observer and a way to make containers that report to it.
class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { probe.reset(); }
    // Runs pending events so that releases still queued by a finished test do not happen during
    // the next one and write to its log.
    void TearDown() override { test::processEvents(); }

    // Returns a unique_ptr so a test can destroy the container midway with reset() and then check
    // what that caused.
    std::unique_ptr<Container> make(std::vector<ProviderOverride> overrides = {})
    {
        return std::make_unique<Container>(
                std::move(overrides), std::vector<std::shared_ptr<ProviderObserver>> { observer });
    }

    // The fixture shares ownership with the container, so the recorded calls can still be read
    // after the container is gone.
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
};

TEST_F(ContainerTest, BuildsOnFirstReadOnceAndCaches)
{
    auto c = make();
    EXPECT_FALSE(c->exists(aProvider));
    const auto first = c->read(aProvider);
    const auto second = c->read(aProvider);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->value, 1 + 11);
    // B counts one build although both A and C watch it: the second watch gets the cached value.
    EXPECT_EQ(probe.builds, (QMap<QString, int> { { "a", 1 }, { "b", 1 }, { "c", 1 } }));
    EXPECT_TRUE(c->exists(aProvider));
    // Each value is reported once it is built, dependencies first.
    EXPECT_EQ(observer->calls, QStringList({ "added b", "added c", "added a" }));
}

TEST_F(ContainerTest, InvalidatingADependencyDisposesWatchersDependentsFirstAndNotifiesOnce)
{
    auto c = make();
    QObject context;
    QMap<QString, int> heard;
    for (const Provider<Box> *p : { &aProvider, &bProvider, &cProvider, &readerProvider }) {
        // The pointer p is captured by value because it changes with each turn of the loop; the
        // providers it points to are constants that outlive the container.
        c->listen(*p, &context, [&heard, p](ProviderEvent e) {
            EXPECT_EQ(e, ProviderEvent::Invalidated);
            ++heard[p->name()];
        });
    }
    const auto before = c->read(aProvider);
    c->read(readerProvider);
    observer->calls.clear();

    c->invalidate(bProvider);

    // A is reached through B and through C, yet disposed and told once.
    EXPECT_EQ(probe.log, QStringList({ "dispose a2", "dispose a1", "dispose c", "dispose b" }));
    EXPECT_EQ(observer->calls, QStringList({ "disposed a", "disposed c", "disposed b" }));
    // Comparing the whole map also shows that the reader's listener heard nothing, since an entry
    // for it would make the maps differ.
    EXPECT_EQ(heard, (QMap<QString, int> { { "a", 1 }, { "b", 1 }, { "c", 1 } }));
    EXPECT_FALSE(c->exists(aProvider));
    // A plain read is no dependency.
    EXPECT_TRUE(c->exists(readerProvider));

    const auto after = c->read(aProvider);
    EXPECT_NE(after, before);
    // The reader stays at one build because its value was never dropped; the other three were
    // built afresh by the read of A.
    EXPECT_EQ(probe.builds,
              (QMap<QString, int> { { "a", 2 }, { "b", 2 }, { "c", 2 }, { "reader", 1 } }));

    // Invalidating what has no value does nothing.
    c->invalidate(readerProvider);
    c->invalidate(readerProvider);
    // Two invalidations, one event: the first dropped the value, and the second found none.
    EXPECT_EQ(heard[QStringLiteral("reader")], 1);
}

TEST_F(ContainerTest, ListenersLastAsLongAsTheirContextOrSubscription)
{
    auto c = make();
    auto shortLived = std::make_unique<QObject>();
    QObject longLived;
    int shortCalls = 0, longCalls = 0, cancelledCalls = 0, plainCalls = 0;
    c->listen(bProvider, shortLived.get(), [&] { ++shortCalls; });
    // Registered ahead of two other listeners, so its exception would keep them from running if it
    // ended the round.
    c->listen(bProvider, &longLived, [&](ProviderEvent) {
        ++longCalls;
        throw std::runtime_error("listener broke");
    });
    // Only this returned subscription is kept. The other listeners are called although theirs are
    // discarded, so letting go of the handle does not cancel.
    auto subscription = c->listen(bProvider, &longLived, [&] { ++cancelledCalls; });
    c->listen(bProvider, &longLived, [&] { ++plainCalls; });

    c->read(bProvider);
    c->invalidate(bProvider);
    EXPECT_EQ(shortCalls, 1);
    EXPECT_EQ(cancelledCalls, 1);
    // The throwing listener is reported, and the ones after it still run.
    EXPECT_EQ(plainCalls, 1);
    EXPECT_TRUE(observer->calls.contains(QStringLiteral("failed b: listener broke")));

    // Destroying the context is all it takes to end the first listener; shortCalls stays at 1
    // through the second round.
    shortLived.reset();
    EXPECT_TRUE(subscription.isActive());
    subscription.cancel();
    EXPECT_FALSE(subscription.isActive());
    // B needs a value again, because invalidating a provider without one tells nobody.
    c->read(bProvider);
    c->invalidate(bProvider);
    EXPECT_EQ(shortCalls, 1);
    EXPECT_EQ(cancelledCalls, 1);
    EXPECT_EQ(longCalls, 2);
    EXPECT_EQ(plainCalls, 2);

    c.reset();
    EXPECT_FALSE(subscription.isActive());
    // Cancelling after the container is gone must be harmless, since a subscription can outlive
    // it.
    subscription.cancel();
}

// One override setup, a read that boils the outcome down to an int, and the int expected, so cases
// about values, object identity and families share a single test body.
struct OverrideCase
{
    const char *name;
    std::function<std::vector<ProviderOverride>()> overrides;
    std::function<int(Container &)> read;
    int expected;
};
// GoogleTest calls this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const OverrideCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContainerOverrideTest
    : public ContainerTest
    , public ::testing::WithParamInterface<OverrideCase>
{
};

TEST_P(ContainerOverrideTest, ReplacesTheFactory)
{
    auto c = make(GetParam().overrides());
    EXPECT_EQ(GetParam().read(*c), GetParam().expected);
    // An override is what the provider is: it holds after a rebuild too.
    c->invalidate(bProvider);
    // Both the plain provider and the family are dropped, so whichever one the case overrides must
    // be built again for the second read.
    c->invalidate(boxFamily);
    EXPECT_EQ(GetParam().read(*c), GetParam().expected);
}

// Shared at namespace scope so a case can check that reading returns this very object. With B at
// 40, C is 50 and A is 90.
const auto fixedB = box(40);

INSTANTIATE_TEST_SUITE_P(
        Cases,
        ContainerOverrideTest,
        ::testing::Values(
                OverrideCase { "Factory",
                               [] {
                                   return std::vector { bProvider.overrideWith(
                                           [](Ref &) { return box(30); }) };
                               },
                               [](Container &c) { return c.read(bProvider)->value; },
                               30 },
                OverrideCase { "FixedValueIsTheSameObject",
                               [] { return std::vector { bProvider.overrideWithValue(fixedB) }; },
                               [](Container &c) { return c.read(bProvider) == fixedB ? 1 : 0; },
                               1 },
                OverrideCase { "WatchersSeeTheOverride",
                               [] { return std::vector { bProvider.overrideWithValue(fixedB) }; },
                               [](Container &c) { return c.read(aProvider)->value; },
                               40 + 50 },
                OverrideCase { "LaterOverrideOfTheSameProviderWins",
                               [] {
                                   return std::vector {
                                       bProvider.overrideWith([](Ref &) { return box(30); }),
                                       bProvider.overrideWith([](Ref &) { return box(31); })
                                   };
                               },
                               [](Container &c) { return c.read(bProvider)->value; },
                               31 },
                OverrideCase { "WholeFamily",
                               [] {
                                   return std::vector { boxFamily.overrideWith(
                                           [](Ref &, const int &arg) { return box(-arg); }) };
                               },
                               [](Container &c) { return c.read(boxFamily(3))->value; },
                               -3 },
                OverrideCase {
                        "FamilyMemberOnly",
                        [] { return std::vector { boxFamily(3).overrideWithValue(box(9)) }; },
                        [](Container &c) {
                            // Packs two members into one number: the overridden 3 gives 9 and the
                            // untouched 4 gives 400, so 9 * 1000 + 400 = 9400.
                            return c.read(boxFamily(3))->value * 1000 + c.read(boxFamily(4))->value;
                        },
                        9 * 1000 + 400 },
                OverrideCase {
                        "MemberOverrideBeatsFamilyOverride",
                        [] {
                            return std::vector { boxFamily.overrideWith([](Ref &, const int &arg) {
                                                    return box(-arg);
                                                }),
                                                 boxFamily(3).overrideWithValue(box(9)) };
                        },
                        [](Container &c) {
                            // Here 4 falls under the family override and gives -4, while 3 keeps
                            // its own 9: 9000 - 4 = 8996.
                            return c.read(boxFamily(3))->value * 1000 + c.read(boxFamily(4))->value;
                        },
                        9 * 1000 - 4 }),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContainerTest, FamiliesGiveOneProviderPerArgument)
{
    // Addresses are compared because asking twice with the same argument must return the same
    // provider object, not an equal copy.
    EXPECT_EQ(&boxFamily(1), &boxFamily(1));
    EXPECT_NE(&boxFamily(1), &boxFamily(2));
    EXPECT_EQ(boxFamily(12).name(), QStringLiteral("boxFamily(12)"));
    EXPECT_EQ(textFamily(QStringLiteral("kasa")).name(), QStringLiteral("textFamily(kasa)"));
    // Checks only the start of the name, as what follows the # is left open.
    EXPECT_TRUE(
            opaqueFamily(Unprintable { 5 }).name().startsWith(QStringLiteral("opaqueFamily(#")));
    EXPECT_EQ(&opaqueFamily(Unprintable { 5 }), &opaqueFamily(Unprintable { 5 }));

    auto c = make();
    const auto one = c->read(boxFamily(1));
    EXPECT_EQ(c->read(boxFamily(1)), one);
    EXPECT_EQ(c->read(boxFamily(2))->value, 200);
    EXPECT_NE(c->read(boxFamily(2)), one);
    // Four reads, two builds: one for argument 1 and one for argument 2.
    EXPECT_EQ(probe.builds[QStringLiteral("boxFamily")], 2);

    c->invalidate(boxFamily(1));
    EXPECT_FALSE(c->exists(boxFamily(1)));
    EXPECT_TRUE(c->exists(boxFamily(2)));
    c->read(boxFamily(1));
    // Passing the family itself drops every member's value, where the earlier call with
    // boxFamily(1) left member 2 alone.
    c->invalidate(boxFamily);
    EXPECT_FALSE(c->exists(boxFamily(1)));
    EXPECT_FALSE(c->exists(boxFamily(2)));
}

// Each case acts within one turn of the event loop; the auto-disposing provider must still be
// alive at the end of that turn, and alive or released after the next one as given.
struct AutoDisposeCase
{
    const char *name;
    // The context is passed as a reference to its owner so that a case can destroy it and end its
    // listeners that way.
    std::function<void(Container &, std::unique_ptr<QObject> &context)> act;
    bool aliveAfterNextTurn;
};
void PrintTo(const AutoDisposeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContainerAutoDisposeTest
    : public ContainerTest
    , public ::testing::WithParamInterface<AutoDisposeCase>
{
};

TEST_P(ContainerAutoDisposeTest, ReleasesOnTheNextTurnAfterTheLastUser)
{
    auto c = make();
    auto context = std::make_unique<QObject>();
    GetParam().act(*c, context);
    // Checked before events run: the value must outlast the turn even when nobody uses it, which
    // gives a new user time to arrive.
    EXPECT_TRUE(c->exists(autoProvider)) << "released within the turn";
    EXPECT_TRUE(probe.log.isEmpty());

    test::processEvents();
    EXPECT_EQ(c->exists(autoProvider), GetParam().aliveAfterNextTurn);
    // The log must agree with exists: the dispose callback has run exactly when the value is gone.
    EXPECT_EQ(probe.log.contains(QStringLiteral("dispose auto")), !GetParam().aliveAfterNextTurn);
    if (!GetParam().aliveAfterNextTurn) {
        c->read(autoProvider);
        EXPECT_EQ(probe.builds[QStringLiteral("auto")], 2) << "a released value is built again";
    }
}

INSTANTIATE_TEST_SUITE_P(
        Cases,
        ContainerAutoDisposeTest,
        ::testing::Values(
                AutoDisposeCase {
                        "ReadOnly", [](Container &c, auto &) { c.read(autoProvider); }, false },
                AutoDisposeCase { "Listened",
                                  [](Container &c, auto &context) {
                                      c.listen(autoProvider, context.get(), [] {});
                                      c.read(autoProvider);
                                  },
                                  true },
                AutoDisposeCase { "ListenerCancelled",
                                  [](Container &c, auto &context) {
                                      auto s = c.listen(autoProvider, context.get(), [] {});
                                      c.read(autoProvider);
                                      s.cancel();
                                  },
                                  false },
                AutoDisposeCase { "ListenerReplacedInTheSameTurn",
                                  [](Container &c, auto &context) {
                                      auto s = c.listen(autoProvider, context.get(), [] {});
                                      c.read(autoProvider);
                                      // Lets one turn pass with the listener in place. The cancel
                                      // and the new listen then fall in the same turn, and the
                                      // brief gap between them must not release the value.
                                      test::processEvents();
                                      s.cancel();
                                      c.listen(autoProvider, context.get(), [] {});
                                  },
                                  true },
                AutoDisposeCase { "ListenerContextDestroyed",
                                  [](Container &c, auto &context) {
                                      c.listen(autoProvider, context.get(), [] {});
                                      c.read(autoProvider);
                                      test::processEvents();
                                      context.reset();
                                  },
                                  false },
                AutoDisposeCase { "Watched",
                                  [](Container &c, auto &) { c.read(autoWatcherProvider); },
                                  true },
                AutoDisposeCase { "WatcherInvalidated",
                                  [](Container &c, auto &) {
                                      c.read(autoWatcherProvider);
                                      // Passes a turn while the watcher holds the value, so that
                                      // the invalidation after it is what removes the last user.
                                      test::processEvents();
                                      c.invalidate(autoWatcherProvider);
                                  },
                                  false }),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContainerTest, SetPublishesToListenersWatchersAndObservers)
{
    auto c = make();
    QObject context;
    QList<ProviderEvent> countEvents, doubledEvents;
    c->listen(countProvider, &context, [&](ProviderEvent e) { countEvents << e; });
    c->listen(doubledProvider, &context, [&](ProviderEvent e) { doubledEvents << e; });
    // Reading the derived provider also builds count through its watch, so the later set has a
    // previous value of 0 to report.
    EXPECT_EQ(c->read(doubledProvider)->value, 0);
    observer->calls.clear();

    c->set(countProvider, std::make_shared<int>(21));
    EXPECT_EQ(countEvents, QList<ProviderEvent> { ProviderEvent::Updated });
    // The derived value is dropped, not recomputed on the spot, so its listener hears Invalidated
    // while count's hears Updated.
    EXPECT_EQ(doubledEvents, QList<ProviderEvent> { ProviderEvent::Invalidated });
    EXPECT_EQ(observer->calls, QStringList({ "updated count", "disposed doubled" }));
    EXPECT_EQ(*observer->lastPrevious.get<int>(), 0);
    EXPECT_EQ(*observer->lastNext.get<int>(), 21);
    // Asking for a type other than the stored one gives null instead of a converted number.
    EXPECT_EQ(observer->lastNext.get<double>(), nullptr);
    EXPECT_EQ(c->read(doubledProvider)->value, 42);
    EXPECT_EQ(probe.builds[QStringLiteral("doubled")], 2);
}

TEST_F(ContainerTest, StateHolderChangesCountAsUpdates)
{
    auto c = make();
    QObject context;
    int updates = 0;
    c->listen(counterProvider, &context, [&](ProviderEvent e) {
        // Filters on Updated because invalidating the counter further down also reaches this
        // listener and must not count.
        if (e == ProviderEvent::Updated)
            ++updates;
    });
    const auto counter = c->read(counterProvider);
    EXPECT_EQ(c->read(counterViewProvider)->value, 0);

    counter->setState(3);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(c->exists(counterViewProvider));
    EXPECT_EQ(c->read(counterViewProvider)->value, 3);
    EXPECT_EQ(c->read(counterProvider), counter) << "the holder itself stays";

    // Setting an equal state is no change: no event is sent and the view keeps its value, so its
    // builds stay at 2.
    counter->setState(3);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(probe.builds[QStringLiteral("counterView")], 2);

    // A disposed holder no longer reaches the container.
    c->invalidate(counterProvider);
    // The test's own pointer keeps the holder alive after the container has let go of it, so the
    // call is valid but goes unheard.
    counter->setState(4);
    EXPECT_EQ(updates, 1);
}

TEST_F(ContainerTest, ObserversSeeErrorStatesOfAsynchronousValues)
{
    auto c = make();
    const auto holder = c->read(asyncIntProvider);
    const auto error = std::make_exception_ptr(std::runtime_error("bağlantı yok"));
    holder->setState(AsyncValue<int>::error(error));
    ASSERT_TRUE(observer->lastNext.asyncError().has_value());
    // Equal exception_ptr values refer to the same exception object, so the error arrived as it
    // was and not rebuilt from its text.
    EXPECT_EQ(observer->lastNext.asyncError()->exception, error);
    EXPECT_EQ(observer->lastNext.asyncError()->message, QStringLiteral("bağlantı yok"));
    EXPECT_FALSE(observer->lastPrevious.asyncError().has_value());

    holder->setState(AsyncValue<int>::data(1));
    EXPECT_TRUE(observer->lastPrevious.asyncError().has_value());
    EXPECT_FALSE(observer->lastNext.asyncError().has_value());
}

TEST_F(ContainerTest, ThrowingFactoryIsReportedNotKeptAndRetried)
{
    auto c = make();
    probe.failuresLeft = 1;
    EXPECT_THROW(c->read(flakyProvider), std::runtime_error);
    EXPECT_FALSE(c->exists(flakyProvider));
    // What the failed build registered is released with it.
    EXPECT_EQ(probe.log, QStringList({ "dispose flaky" }));
    EXPECT_EQ(observer->calls, QStringList({ "failed flaky: flaky failed" }));

    EXPECT_EQ(c->read(flakyProvider)->value, 5);
    EXPECT_EQ(c->read(flakyProvider)->value, 5);
    // One failed build and one good one; the second successful read came from the cache.
    EXPECT_EQ(probe.builds[QStringLiteral("flaky")], 2);
    EXPECT_EQ(observer->calls, QStringList({ "failed flaky: flaky failed", "added flaky" }));

    c->invalidate(flakyProvider);
    // The value was already disposed by the invalidation, so destroying the container must not
    // report it again.
    c.reset();
    EXPECT_EQ(observer->calls,
              QStringList({ "failed flaky: flaky failed", "added flaky", "disposed flaky" }));
}

TEST_F(ContainerTest, CyclesThrowInsteadOfRecursing)
{
    auto c = make();
    struct Case
    {
        const Provider<Box> *provider;
        const char *chain;
    };
    for (const Case &cs : { Case { &selfProvider, "self -> self" },
                            Case { &loopXProvider, "loopX -> loopY -> loopX" } }) {
        try {
            c->read(*cs.provider);
            ADD_FAILURE() << cs.chain << " did not throw";
        } catch (const ProviderCycleError &e) {
            // Looks for the chain within the message, so the wording around it may change but the
            // order of the providers may not.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(cs.chain)))
                    << e.what();
        }
        EXPECT_FALSE(c->exists(*cs.provider));
    }
    // Every provider on the loop is reported as failed.
    EXPECT_TRUE(observer->calls.contains(
            QStringLiteral("failed loopY: provider cycle: loopX -> loopY -> loopX")));
    // loopX is reached twice, as the start and the end of the loop, yet reported once. The filter
    // does not match loopY's line, which names loopX only inside its message.
    EXPECT_EQ(observer->calls.filter(QStringLiteral("failed loopX")).size(), 1);
}

TEST_F(ContainerTest, InvalidatingWhatIsBeingBuiltIsRefusedWithoutHarm)
{
    auto c = make();
    // Built beforehand and kept, so that the pointer comparison after the refusal can show B was
    // not rebuilt.
    const auto b = c->read(bProvider);
    EXPECT_THROW(c->read(invalidatesWhileBuiltProvider), std::logic_error);
    EXPECT_EQ(c->read(bProvider), b) << "the refused wave disposed nothing";
    EXPECT_TRUE(probe.log.isEmpty());
    EXPECT_THROW(c->read(invalidatesSelfWhileBuiltProvider), std::logic_error);
    EXPECT_FALSE(c->exists(invalidatesSelfWhileBuiltProvider));
}

TEST_F(ContainerTest, AKeptRefOutlivesItsBuildSafely)
{
    auto c = make();
    c->read(keepsRefProvider);
    // A separate copy, because the second read of keepsRefProvider overwrites keptRef while this
    // one stays tied to the first build.
    const Ref ref = *keptRef;
    ref.invalidateSelf();
    EXPECT_FALSE(c->exists(keepsRefProvider));

    // The build is gone: nothing is recorded for it any more.
    ref.watch(bProvider);
    c->read(keepsRefProvider);
    c->invalidate(bProvider);
    // The watch made through the old Ref left no dependency behind, so dropping B does not touch
    // the provider's new value.
    EXPECT_TRUE(c->exists(keepsRefProvider));
    bool released = false;
    // With its build already disposed there is no later moment to wait for, so the callback runs
    // at once.
    ref.onDispose([&released] { released = true; });
    EXPECT_TRUE(released);

    c.reset();
    EXPECT_THROW(ref.read(bProvider), std::logic_error);
    // Unlike read, which needs a container to return a value and throws, invalidating has nothing
    // left to do and returns quietly.
    ref.invalidateSelf();
    keptRef.reset();
}

TEST_F(ContainerTest, DestroyingDisposesEverythingDependentsFirst)
{
    auto c = make();
    c->read(aProvider);
    c->read(readerProvider);
    observer->calls.clear();
    c.reset();
    EXPECT_EQ(probe.log, QStringList({ "dispose a2", "dispose a1", "dispose c", "dispose b" }));
    // Stops the test here if a call is missing: indexOf gives -1 for an absent entry, which could
    // pass the less-than checks below.
    ASSERT_EQ(observer->calls.size(), 4);
    EXPECT_LT(observer->calls.indexOf(QStringLiteral("disposed a")),
              observer->calls.indexOf(QStringLiteral("disposed c")));
    // The reader's place is left unchecked, since its plain read of B sets no order between the
    // two.
    EXPECT_LT(observer->calls.indexOf(QStringLiteral("disposed c")),
              observer->calls.indexOf(QStringLiteral("disposed b")));
}

} // namespace
} // namespace korvane
