#pragma once

#include "platform/container/provider.h"

#include <QByteArray>
#include <QHashFunctions>

#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane {

// The untyped part of a family: what overrides and invalidate() of a whole family refer to.
class ProviderFamilyBase : public ProviderDeclaration
{
public:
    virtual ~ProviderFamilyBase() = default;

protected:
    using ProviderDeclaration::ProviderDeclaration;
};

namespace detail {

template<class Arg>
struct FamilyHash
{
    std::size_t operator()(const Arg &arg) const
    {
        if constexpr (requires { std::hash<Arg> {}(arg); })
            return std::hash<Arg> {}(arg);
        else
            return qHash(arg);
    }
};

// The argument as text for a member's name, when it has an obvious one.
template<class Arg>
std::optional<QString> argumentText(const Arg &arg)
{
    if constexpr (std::is_same_v<Arg, QString>)
        return arg;
    else if constexpr (std::is_same_v<Arg, QByteArray>)
        return QString::fromUtf8(arg);
    else if constexpr (std::is_same_v<Arg, std::string>)
        return QString::fromStdString(arg);
    else if constexpr (std::is_same_v<Arg, bool>)
        return arg ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<Arg>)
        return QString::number(arg);
    else if constexpr (std::is_enum_v<Arg>)
        return QString::number(static_cast<std::underlying_type_t<Arg>>(arg));
    else
        return std::nullopt;
}

} // namespace detail

// One provider per argument value: `family(arg)` is the same provider for equal arguments, and
// its name is "name(arg)" (or "name(#n)" when the argument has no text form). The argument must
// be copyable, comparable with == and hashable (std::hash or qHash). Members live as long as the
// family; the values they provide live in a container as for any provider.
template<class T, class Arg>
class ProviderFamily : public ProviderFamilyBase
{
public:
    using Factory = std::function<std::shared_ptr<T>(Ref &, const Arg &)>;

    class Member : public Provider<T>
    {
    public:
        const Arg &argument() const { return m_argument; }

    private:
        friend class ProviderFamily;
        Member(const ProviderFamily *family, QString name, Arg argument)
            : Provider<T>(
                    std::move(name),
                    [family, this](Ref &ref) { return family->m_factory(ref, m_argument); },
                    family->isAutoDispose() ? AutoDispose::Yes : AutoDispose::No,
                    family)
            , m_argument(std::move(argument))
        { }

        Arg m_argument;
    };

    ProviderFamily(QAnyStringView name, Factory factory, AutoDispose autoDispose = AutoDispose::No)
        : ProviderFamilyBase(name.toString(), autoDispose)
        , m_factory(std::move(factory))
    { }

    // The provider for `arg`.
    const Provider<T> &operator()(const Arg &arg) const
    {
        const std::lock_guard lock(m_mutex);
        auto it = m_members.find(arg);
        if (it == m_members.end()) {
            const auto text = detail::argumentText(arg);
            const QString shown
                    = text ? *text : QStringLiteral("#") + QString::number(m_members.size());
            const QString member = name() + QLatin1Char('(') + shown + QLatin1Char(')');
            it = m_members.emplace(arg, std::unique_ptr<Member>(new Member(this, member, arg)))
                         .first;
        }
        return *it->second;
    }

    // Builds every member with `factory` instead (a member's own override still wins).
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(
                this, [factory = std::move(factory)](Ref &ref, const ProviderBase &member) {
                    return std::shared_ptr<void>(
                            factory(ref, static_cast<const Member &>(member).argument()));
                });
    }

private:
    Factory m_factory;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<Arg, std::unique_ptr<Member>, detail::FamilyHash<Arg>> m_members;
};

} // namespace korvane
