// Reading an address book of 10,000 vCards and a CSV of 10,000 lines into contacts, beside the
// bare cost of cutting the same texts into lines and fields (the *_Baseline runs), so what the
// column and property rules add can be read off; the vCards also beside the least a reader of
// their three values must do (BM_ContactsVcf_PropertyBaseline).

#include "domain/services/contact_file_parser.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <utility>

namespace korvane {
namespace {

constexpr int kContactBenchCards = 10000;

const QString &contactBenchVcards()
{
    static const QString text = [] {
        QString out;
        for (int i = 0; i < kContactBenchCards; ++i) {
            out += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yılmaz;Ayşe %1;;;\r\n"
                                  "FN:Ayşe %1 Yılmaz\r\nTEL;TYPE=CELL:+90 532 %2\r\n"
                                  "EMAIL;TYPE=INTERNET:ayse%1@ornek.com.tr\r\nEND:VCARD\r\n")
                           .arg(i)
                           .arg(1000000 + i);
        }
        return out;
    }();
    return text;
}

const QString &contactBenchCsv()
{
    static const QString text = [] {
        QString out = QStringLiteral("Ad Soyad;Telefon;E-mail\r\n");
        for (int i = 0; i < kContactBenchCards; ++i)
            out += QStringLiteral("\"Şule %1 Çağlar\";0532 %2;sule%1@ornek.com\r\n")
                           .arg(i)
                           .arg(1000000 + i);
        return out;
    }();
    return text;
}

void BM_ContactsVcf(benchmark::State &state)
{
    const QString &text = contactBenchVcards();
    for (auto _ : state) {
        const QList<ParsedContact> contacts = ContactFileParser::parseVcf(text);
        benchmark::DoNotOptimize(contacts.size());
        state.counters["contacts"] = static_cast<double>(contacts.size());
    }
}
BENCHMARK(BM_ContactsVcf)->Unit(benchmark::kMillisecond);

void BM_ContactsVcf_Baseline(benchmark::State &state)
{
    const QString &text = contactBenchVcards();
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QString &card : text.split(QStringLiteral("BEGIN:VCARD")))
            lines += card.split(QLatin1Char('\n')).size();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ContactsVcf_Baseline)->Unit(benchmark::kMillisecond);

// A fairer floor than counting lines: what any reader of these cards must do, cutting each line
// at its colon, telling FN, TEL, EMAIL and END apart by name and copying the three values a
// contact keeps; no parameters, escapes, folding or encodings.
void BM_ContactsVcf_PropertyBaseline(benchmark::State &state)
{
    const QString &text = contactBenchVcards();
    for (auto _ : state) {
        QList<ParsedContact> contacts;
        ParsedContact card;
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0)
                continue;
            const QStringView head = line.left(colon);
            const QStringView name = head.left(head.indexOf(u';'));
            const QStringView value = line.mid(colon + 1).trimmed();
            if (name.compare(QLatin1String("FN"), Qt::CaseInsensitive) == 0)
                card.name = value.toString();
            else if (name.compare(QLatin1String("TEL"), Qt::CaseInsensitive) == 0)
                card.phone = value.toString().remove(u' ');
            else if (name.compare(QLatin1String("EMAIL"), Qt::CaseInsensitive) == 0)
                card.email = value.toString();
            else if (name.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0)
                contacts.append(std::exchange(card, {}));
        }
        benchmark::DoNotOptimize(contacts.size());
    }
}
BENCHMARK(BM_ContactsVcf_PropertyBaseline)->Unit(benchmark::kMillisecond);

void BM_ContactsCsv(benchmark::State &state)
{
    const QString &text = contactBenchCsv();
    for (auto _ : state) {
        const QList<ParsedContact> contacts = ContactFileParser::parseCsv(text);
        benchmark::DoNotOptimize(contacts.size());
        state.counters["contacts"] = static_cast<double>(contacts.size());
    }
}
BENCHMARK(BM_ContactsCsv)->Unit(benchmark::kMillisecond);

void BM_ContactsCsv_Baseline(benchmark::State &state)
{
    const QString &text = contactBenchCsv();
    for (auto _ : state) {
        qsizetype fields = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            fields += line.split(QLatin1Char(';')).size();
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_ContactsCsv_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane

BENCHMARK_MAIN();
