#include "scale_script.h"

#include <QStringList>

#include <stdexcept>

QList<ScaleScriptStep> parseScaleScript(const QString &text)
{
    QList<ScaleScriptStep> steps;
    QByteArray ending("\r\n");
    const QStringList lines = text.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QString line = lines.at(number);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString command = space < 0 ? line : line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1);
        auto fail = [&] {
            throw std::runtime_error(
                    QStringLiteral("script line %1: %2").arg(number + 1).arg(line).toStdString());
        };
        ScaleScriptStep step;
        if (command == u"ending") {
            if (argument == u"cr")
                ending = "\r";
            else if (argument == u"lf")
                ending = "\n";
            else if (argument == u"crlf")
                ending = "\r\n";
            else
                fail();
            continue;
        } else if (command == u"line") {
            step.bytes = argument.toUtf8() + ending;
        } else if (command == u"send") {
            step.bytes = argument.toUtf8();
        } else if (command == u"hex") {
            const QByteArray compact = argument.toLatin1().replace(' ', QByteArray());
            step.bytes = QByteArray::fromHex(compact);
            if (compact.size() % 2 != 0 || step.bytes.size() * 2 != compact.size())
                fail();
        } else if (command == u"repeat") {
            const qsizetype gap = argument.indexOf(u' ');
            bool ok = false;
            const int count = argument.left(gap).toInt(&ok);
            if (!ok || gap < 0 || count < 0)
                fail();
            for (int i = 0; i < count; ++i)
                step.bytes += argument.mid(gap + 1).toUtf8() + ending;
        } else if (command == u"await") {
            step.kind = ScaleScriptStep::Kind::await;
        } else if (command == u"pause") {
            bool ok = false;
            step.kind = ScaleScriptStep::Kind::pause;
            step.pauseMs = argument.toInt(&ok);
            if (!ok || step.pauseMs < 0)
                fail();
        } else if (command == u"close") {
            step.kind = ScaleScriptStep::Kind::close;
        } else {
            fail();
        }
        steps.append(step);
    }
    return steps;
}
