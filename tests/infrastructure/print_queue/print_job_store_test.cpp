/*
 * Drives print jobs through their whole life in the repository: queued, claimed for a device,
 * rendered, sent, then delivered, retried, failed or set aside for a person to check. Claiming is
 * the step that opens a numbered attempt, and the later calls move the job on by id and close that
 * attempt. Time comes from the fixture's clock, which the tests move by hand, so retry waits are
 * checked to the millisecond without sleeping. Some tests write a state straight into the table to
 * start from a point that would otherwise take several calls.
 */
#include "print_store_fixture.h"

#include "fixtures/legacy_fixture.h"
#include "support/await_task.h"

namespace korvane {
namespace {

using test::PrintStoreTest;

// Gives every test an enabled receipt printer "kasa" with the receipt route on it, so a plain
// enqueue lands there.
class PrintJobStoreTest : public PrintStoreTest
{
protected:
    void SetUp() override
    {
        // The device has to exist before the route, since a route to an unknown device is refused.
        addDevice(QStringLiteral("kasa"));
        routeTo(PrintDocumentKind::receipt,
                QStringLiteral("kasa"),
                QStringLiteral("receipt-default-v1"));
    }

    // Queues a receipt through its route and waits for the task to finish. A refusal reaches the
    // caller as an exception, which the copies test relies on.
    PrintJobRecord enqueue(int copies = 1)
    {
        return test::awaitTask(
                repo.enqueue(PrintDocumentKind::receipt, QStringLiteral("{}"), copies));
    }

    void forceState(const QString &id, const char *state)
    {
        gateway.rawUpdate(QStringLiteral("UPDATE print_jobs SET state = ? WHERE id = ?"),
                          { QString::fromLatin1(state), id });
    }

    // Reads the attempt rows of one job in attempt order, every value as text. An attempt still
    // open has no outcome and shows as "<null>".
    std::vector<std::vector<std::string>> attempts(const QString &id)
    {
        return test::rowsOf(gateway.connection(),
                            "SELECT attempt_no, outcome, error_code FROM print_job_attempts "
                            "WHERE job_id = '"
                                    + id.toStdString() + "' ORDER BY attempt_no");
    }
};

TEST_F(PrintJobStoreTest, CopiesOutsideOneToTwentyAreRefusedBeforeAnythingIsWritten)
{
    // Covers zero, a negative number and the first value above the upper limit. The limits
    // themselves, 1 and 20, are accepted further down.
    for (int copies : { 0, 21, -1 }) {
        try {
            enqueue(copies);
            ADD_FAILURE() << copies;
        } catch (const PrintingConfigurationException &error) {
            EXPECT_EQ(error.message(), "Kopya sayısı 1 ile 20 arasında olmalıdır.");
        }
    }
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);
    EXPECT_EQ(enqueue(1).copies, 1);
    const PrintJobRecord job = enqueue(20);
    // The record handed back by enqueue must equal the stored one, so callers may use it without
    // reading the job again.
    EXPECT_EQ(*repo.getJob(job.id), job);
    EXPECT_EQ(job.state, PrintJobState::queued);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(job.id.size(), 36);
}

TEST_F(PrintJobStoreTest, ClaimTakesUntriedJobsFirstThenOldestAndOnlyDueOnesOfTheDevice)
{
    const PrintJobRecord retried = enqueue();
    // Without this step both jobs would carry the same creation time, and "retried" would not be
    // the older one.
    clock->advanceMs(1000);
    const PrintJobRecord fresh = enqueue();
    // Puts the older job where one failed attempt would leave it, due one second from now. No
    // attempt row is written for that attempt, which matters for the last check of this test.
    gateway.rawUpdate(
            QStringLiteral("UPDATE print_jobs SET attempt_count = 1, state = 'retryWait', "
                           "next_attempt_at = ? WHERE id = ?"),
            { printTimeText(clock->now().addSecs(1)), retried.id });
    addDevice(QStringLiteral("other"));
    // Queued straight for "other" without a route. No claim made for "kasa" may take it.
    const PrintJobRecord elsewhere
            = repo.enqueueForDevice(QStringLiteral("other"), PrintDocumentKind::receipt, "{}");

    const auto first = repo.claimNext(QStringLiteral("kasa"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, fresh.id);
    EXPECT_EQ(first->state, PrintJobState::rendering);
    // Claiming itself counts the attempt, so an untried job goes from 0 to 1 before anything is
    // rendered.
    EXPECT_EQ(first->attemptCount, 1);
    // The retried job lies one second ahead: not due yet.
    EXPECT_FALSE(repo.claimNext(QStringLiteral("kasa")).has_value());
    // The clock now stands exactly on the due time, which already counts as due.
    clock->advanceMs(1000);
    const auto second = repo.claimNext(QStringLiteral("kasa"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->id, retried.id);
    EXPECT_EQ(second->attemptCount, 2);
    // The claim clears the due time, so a job in work carries no leftover retry date.
    EXPECT_FALSE(second->nextAttemptAt.has_value());
    EXPECT_FALSE(repo.claimNext(QStringLiteral("kasa")).has_value());
    EXPECT_EQ(jobState(elsewhere.id), "queued");
    // Only attempt 2 has a row, because the first was made up by the update above. Its outcome
    // stays null until the job is marked delivered, failed or uncertain.
    EXPECT_EQ(attempts(retried.id),
              (std::vector<std::vector<std::string>> { { "2", "<null>", "<null>" } }));
}

TEST_F(PrintJobStoreTest, GuardedOperationsMoveOnlyFromTheirState)
{
    // One row per operation and starting state. An accepted row names the state reached and has an
    // empty message; a refused row has an empty target and the text expected after the job id.
    struct Case
    {
        const char *from;
        std::function<void(SqlitePrintingRepository &, const QString &)> operation;
        const char *to; // empty: refused
        const char *message; // after the job id
    };
    using Repo = SqlitePrintingRepository;
    const auto rendered = [](Repo &r, const QString &id) {
        r.markRendered(id, "ab");
    };
    const auto delivered = [](Repo &r, const QString &id) {
        r.markDelivered(id, "{}");
    };
    const auto uncertain = [](Repo &r, const QString &id) {
        r.markDeliveryUncertain(id, "Belki");
    };
    // Passes true for retryable. With one attempt counted the job has tries left, so an accepted
    // call ends in retryWait and not in failed.
    const auto failed = [](Repo &r, const QString &id) {
        r.markAttemptFailed(id, "x", "y", true);
    };
    const auto request = [](Repo &r, const QString &id) {
        r.requestPhysicalConfirmation(id);
    };
    const auto resolve = [](Repo &r, const QString &id) {
        r.resolvePhysicalConfirmation(id);
    };
    const auto notPrinted = [](Repo &r, const QString &id) {
        r.requeueUnprinted(id);
    };
    // Each operation appears with a state it accepts and one it refuses. Only the failure
    // operation accepts two, rendering and sending, since a job can fail before or during
    // transmission.
    const Case cases[] = {
        { "rendering", rendered, "sending", "" },
        { "sending", rendered, "", " işi rendering durumundan sending durumuna geçirilemedi." },
        { "sending", delivered, "delivered", "" },
        { "rendering", delivered, "", " işi sending durumundan delivered durumuna geçirilemedi." },
        { "sending", uncertain, "awaitingUserCheck", "" },
        { "queued",
          uncertain,
          "",
          " işi sending durumundan awaitingUserCheck durumuna geçirilemedi." },
        { "rendering", failed, "retryWait", "" },
        { "sending", failed, "retryWait", "" },
        { "delivered", failed, "", " işi başarısız duruma geçirilemez." },
        { "delivered", request, "awaitingUserCheck", "" },
        { "failed",
          request,
          "",
          " işi delivered durumundan awaitingUserCheck durumuna geçirilemedi." },
        { "awaitingUserCheck", resolve, "confirmed", "" },
        { "delivered",
          resolve,
          "",
          " işi awaitingUserCheck durumundan confirmed durumuna geçirilemedi." },
        { "awaitingUserCheck", notPrinted, "queued", "" },
        { "delivered",
          notPrinted,
          "",
          " işi awaitingUserCheck durumundan queued durumuna geçirilemedi." },
    };
    for (const Case &c : cases) {
        const PrintJobRecord job = enqueue();
        // Writes the starting state directly, without a claim. The attempt count of 1 stands in
        // for the claim and leaves the failure cases room to retry.
        gateway.rawUpdate(QStringLiteral("UPDATE print_jobs SET state = ?, attempt_count = 1 "
                                         "WHERE id = ?"),
                          { QString::fromLatin1(c.from), job.id });
        // Taken after the starting state is written, so that the comparison in the catch block
        // sees only what the operation itself changed.
        const auto before = test::dumpRows(gateway.connection());
        try {
            c.operation(repo, job.id);
            // Also catches an operation that went through when it should have been refused: such a
            // row has a message, so the comparison with an empty string fails.
            EXPECT_STREQ(c.message, "") << c.from << " accepted";
            EXPECT_EQ(jobState(job.id), QString::fromLatin1(c.to)) << c.from;
        } catch (const PrintingConfigurationException &error) {
            // An accepted row that throws fails here too, because its expected text is then the
            // bare job id.
            EXPECT_EQ(error.message(), job.id + QString::fromUtf8(c.message)) << c.from;
            // A refusal must leave every dumped row as it was, not just the state of this job.
            EXPECT_EQ(test::dumpRows(gateway.connection()), before) << c.from;
        }
    }
    // A job that does not exist is refused the same way.
    EXPECT_THROW(repo.markRendered(QStringLiteral("nope"), "ab"), PrintingConfigurationException);
    EXPECT_THROW(repo.markAttemptFailed(QStringLiteral("nope"), "x", "y", true),
                 PrintingConfigurationException);
}

TEST_F(PrintJobStoreTest, RetryableFailuresWaitTwoFourEightSixteenSecondsThenFail)
{
    const PrintJobRecord job = enqueue();
    // Each round claims, renders and fails the job once. Rounds 1 to 4 end by moving the clock to
    // the due time, without which the claim of the next round would find nothing.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(repo.claimNext(QStringLiteral("kasa")).has_value()) << attempt;
        repo.markRendered(job.id, QStringLiteral("ab"));
        // The clock stands still between calls, so this is exactly the time the repository counts
        // the wait from.
        const QDateTime failedAt = clock->now();
        repo.markAttemptFailed(job.id,
                               QStringLiteral("tcp_connect_failed"),
                               QStringLiteral("Bağlanılamadı"),
                               true);
        const PrintJobRecord after = *repo.getJob(job.id);
        EXPECT_EQ(after.errorCode, QStringLiteral("tcp_connect_failed"));
        if (attempt < 5) {
            EXPECT_EQ(after.state, PrintJobState::retryWait);
            ASSERT_TRUE(after.nextAttemptAt.has_value());
            // The shift gives 2, 4, 8 and 16 seconds for attempts 1 to 4.
            EXPECT_EQ(failedAt.secsTo(*after.nextAttemptAt), 1 << attempt) << attempt;
            // Stops one millisecond short of the due time, at 1999 ms after the first failure,
            // where the job must not be handed out yet. The last millisecond follows below.
            clock->advanceMs((1000 << attempt) - 1);
            EXPECT_FALSE(repo.claimNext(QStringLiteral("kasa")).has_value()) << attempt;
            clock->advanceMs(1);
        } else {
            // The fifth failure is final even though it was reported as retryable, and no further
            // due time is set.
            EXPECT_EQ(after.state, PrintJobState::failed);
            EXPECT_FALSE(after.nextAttemptAt.has_value());
        }
    }
    const auto rows = attempts(job.id);
    ASSERT_EQ(rows.size(), 5u);
    // The outcome of a failed attempt is the state the job went to, so the rows tell a retry from
    // the final failure.
    EXPECT_EQ(rows[0], (std::vector<std::string> { "1", "retryWait", "tcp_connect_failed" }));
    EXPECT_EQ(rows[4], (std::vector<std::string> { "5", "failed", "tcp_connect_failed" }));

    // A failure reported as not retryable ends the job on its first attempt. The earlier job has
    // already failed for good, so this claim can only pick the new one.
    const PrintJobRecord other = enqueue();
    repo.claimNext(QStringLiteral("kasa"));
    repo.markAttemptFailed(
            other.id, QStringLiteral("render_failed"), QStringLiteral("bozuk"), false);
    EXPECT_EQ(jobState(other.id), "failed");
}

TEST_F(PrintJobStoreTest, AReceiptKeptForWantOfAPrinterPrintsOnThePrinterSetUpNext)
{
    // Two receipts on the first printer: one kept because no printer was set up, one waiting
    // on a printer that did not answer.
    const PrintJobRecord kept = enqueue(2);
    // Makes "kept" the older job, so the loop below can rely on claiming it first.
    clock->advanceMs(1000);
    const PrintJobRecord unanswered = enqueue();
    for (const auto &[job, code] :
         { std::pair { kept, kPrinterNotSetUpCode },
           std::pair { unanswered, QStringLiteral("tcp_connect_failed") } }) {
        // The clock does not move inside the loop. After its failure "kept" is waiting for its
        // retry, so the second claim gets "unanswered".
        ASSERT_EQ(repo.claimNext(QStringLiteral("kasa"))->id, job.id);
        repo.markRendered(job.id, QStringLiteral("ab"));
        repo.markAttemptFailed(job.id, code, QStringLiteral("-"), true);
    }

    PrinterDeviceProfile counter = addDevice(QStringLiteral("counter"));
    // The address is saved before the route, so that the moved job can take it into its transport
    // snapshot.
    counter.transportConfig = Json { { "host", "192.168.1.50" }, { "port", 9100 } };
    repo.saveDevice(counter);
    routeTo(PrintDocumentKind::receipt,
            QStringLiteral("counter"),
            QStringLiteral("receipt-default-v1"));

    // No call names the kept job after its failure. Setting up the new printer and its route is
    // enough to move it.
    const PrintJobRecord moved = *repo.getJob(kept.id);
    EXPECT_EQ(moved.deviceId, QStringLiteral("counter"));
    EXPECT_EQ(moved.state, PrintJobState::queued);
    // The snapshot must now hold the new printer's address. With the old one the job would change
    // its device id but still be sent to the first printer.
    EXPECT_TRUE(moved.transportSnapshotJson.contains(QStringLiteral("192.168.1.50")));
    // Moving changes where the receipt prints, not what it is: content, copies and creation time
    // stay.
    EXPECT_EQ(moved.payloadJson, kept.payloadJson);
    EXPECT_EQ(moved.copies, 2);
    EXPECT_EQ(moved.createdAt, kept.createdAt);
    // The clock has not moved since the failure, so this claim succeeds only if the retry wait was
    // dropped along with the move.
    const auto claimed = repo.claimNext(QStringLiteral("counter"));
    ASSERT_TRUE(claimed.has_value()) << "due at once";
    EXPECT_EQ(claimed->id, kept.id);
    // A printer that did not answer is no printer missing: that receipt stays where it was.
    EXPECT_EQ(repo.getJob(unanswered.id)->deviceId, QStringLiteral("kasa"));
    EXPECT_EQ(jobState(unanswered.id), "retryWait");
}

TEST_F(PrintJobStoreTest, AJobFoundNotPrintedIsSentAgainUnderTheNextAttemptNumber)
{
    const PrintJobRecord job = enqueue();
    ASSERT_TRUE(repo.claimNext(QStringLiteral("kasa")).has_value());
    repo.markRendered(job.id, QStringLiteral("ab"));
    // The job may or may not have printed, so it waits for a person. Requeueing is the answer that
    // nothing came out.
    repo.markDeliveryUncertain(job.id, QStringLiteral("Belki"));
    clock->advanceMs(1000);

    repo.requeueUnprinted(job.id);
    const PrintJobRecord after = *repo.getJob(job.id);
    EXPECT_EQ(after.state, PrintJobState::queued);
    // The count is kept, so the next claim becomes attempt 2 and does not reuse the number of the
    // first.
    EXPECT_EQ(after.attemptCount, 1);
    EXPECT_FALSE(after.errorCode.has_value());
    EXPECT_FALSE(after.errorMessage.has_value());
    const auto again = repo.claimNext(QStringLiteral("kasa"));
    ASSERT_TRUE(again.has_value()) << "due at once";
    EXPECT_EQ(again->attemptCount, 2);
    repo.markRendered(job.id, QStringLiteral("ab"));
    repo.markDelivered(job.id, QStringLiteral("{}"));
    const auto rows = attempts(job.id);
    ASSERT_EQ(rows.size(), 2u);
    // Requeueing cleared the error on the job, but the attempt row keeps its own. The later
    // delivery leaves it alone too, since this attempt was already closed.
    EXPECT_EQ(rows[0], (std::vector<std::string> { "1", "deliveryUncertain", "delivery_uncertain" }));
    EXPECT_EQ(rows[1], (std::vector<std::string> { "2", "delivered", "<null>" }));
}

TEST_F(PrintJobStoreTest, DeliveryClosesEveryOpenAttemptIncludingAnInterruptedOne)
{
    const PrintJobRecord job = enqueue();
    repo.claimNext(QStringLiteral("kasa"));
    // The program stopped while rendering: the job is requeued, its attempt stays open.
    EXPECT_EQ(repo.recoverInterruptedJobs(), (PrintRecoverySummary { 1, 0 }));
    // Opens attempt 2 while attempt 1 still has no outcome, so two attempts are open when the
    // delivery is reported.
    repo.claimNext(QStringLiteral("kasa"));
    repo.markRendered(job.id, QStringLiteral("ab"));
    repo.markDelivered(job.id, QStringLiteral(R"({"transport":"tcp"})"));
    // Both rows are closed by the one delivery. If only the newest were closed, attempt 1 would
    // stay without an outcome for good.
    EXPECT_EQ(attempts(job.id),
              (std::vector<std::vector<std::string>> { { "1", "delivered", "<null>" },
                                                       { "2", "delivered", "<null>" } }));
    EXPECT_EQ(repo.getJob(job.id)->deliveryObservationJson,
              QStringLiteral(R"({"transport":"tcp"})"));
}

TEST_F(PrintJobStoreTest, RecoveryRequeuesRenderingAndSetsAsideSending)
{
    // All four jobs are queued at the same moment, so the test does not rely on which is claimed
    // first. It claims them all and only then marks two of them by id.
    const PrintJobRecord a = enqueue();
    const PrintJobRecord b = enqueue();
    const PrintJobRecord c = enqueue();
    const PrintJobRecord done = enqueue();
    for (int claim = 0; claim < 4; ++claim)
        repo.claimNext(QStringLiteral("kasa"));
    // Leaves "c" in sending, "done" delivered, and "a" and "b" in rendering, which covers each
    // state recovery has to tell apart.
    repo.markRendered(c.id, QStringLiteral("ab"));
    repo.markRendered(done.id, QStringLiteral("ab"));
    repo.markDelivered(done.id, QStringLiteral("{}"));

    // The summary holds the requeued jobs first, then those set aside: "a" and "b" give 2, "c"
    // gives 1.
    EXPECT_EQ(repo.recoverInterruptedJobs(), (PrintRecoverySummary { 2, 1 }));
    for (const auto *job : { &a, &b }) {
        const PrintJobRecord after = *repo.getJob(job->id);
        EXPECT_EQ(after.state, PrintJobState::queued);
        // Recovery does not count an attempt itself; the next claim will.
        EXPECT_EQ(after.attemptCount, 1);
    }
    // Data may already have reached the printer while sending, so queueing the job again could
    // print it twice. A job still rendering has sent nothing and can simply start over.
    const PrintJobRecord uncertain = *repo.getJob(c.id);
    EXPECT_EQ(uncertain.state, PrintJobState::awaitingUserCheck);
    EXPECT_EQ(uncertain.errorCode, QStringLiteral("delivery_unknown_after_restart"));
    EXPECT_EQ(uncertain.errorMessage,
              QStringLiteral("Uygulama gönderim sırasında kapandı; fiziksel çıktı doğrulanmalı."));
    EXPECT_EQ(jobState(done.id), "delivered");
    // A second run finds nothing in rendering or sending, so repeating recovery changes no job.
    EXPECT_EQ(repo.recoverInterruptedJobs(), (PrintRecoverySummary { 0, 0 }));
}

TEST_F(PrintJobStoreTest, TestPrintGoesToTheChosenDeviceOrIsRefused)
{
    addDevice(QStringLiteral("off"), PrinterLanguage::escPos, false);
    addDevice(QStringLiteral("tsc"), PrinterLanguage::tspl);
    addDevice(QStringLiteral("yedek"));
    struct Case
    {
        const char *device;
        PrintDocumentKind kind;
        const char *message;
    };
    // A disabled and an unknown device give the same message. The tspl device is enabled, so it is
    // refused for its language alone.
    const Case cases[] = {
        { "off", PrintDocumentKind::receipt, "Test edilecek etkin yazıcı bulunamadı." },
        { "missing", PrintDocumentKind::receipt, "Test edilecek etkin yazıcı bulunamadı." },
        { "tsc", PrintDocumentKind::receipt, "Test türü seçilen yazıcının diliyle uyumlu değil." },
    };
    for (const Case &c : cases) {
        try {
            repo.enqueueForDevice(QString::fromLatin1(c.device), c.kind, "{}");
            ADD_FAILURE() << c.device;
        } catch (const PrintingConfigurationException &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // Takes away the default label design. The device "tsc" is enabled and speaks the right
    // language, so the missing default is the only reason left to refuse.
    gateway.execute(QStringLiteral("UPDATE print_design_profiles SET is_default = 0 "
                                   "WHERE kind = 'productLabel'"));
    EXPECT_THROW(
            repo.enqueueForDevice(QStringLiteral("tsc"), PrintDocumentKind::productLabel, "{}"),
            PrintingConfigurationException);
    // None of the four refusals may leave a job behind.
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);

    // The route names "kasa"; the test print still goes to "yedek", with one copy.
    const PrintJobRecord job
            = repo.enqueueForDevice(QStringLiteral("yedek"), PrintDocumentKind::receipt, "{}");
    EXPECT_EQ(job.deviceId, "yedek");
    EXPECT_EQ(job.copies, 1);
    // The renderer follows the language of the chosen device, here escPos.
    EXPECT_EQ(job.rendererVersion, "escpos-v1");
    // A test print must not redirect normal receipts, so the route still names "kasa".
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::receipt)->deviceId, "kasa");
}

} // namespace
} // namespace korvane
