#pragma once

#include <QString>
#include <optional>

// Every message box and Yes/No question of the system goes through this seam, so that the
// engine never touches a widget and tests can script the answers.
class UserPrompt
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Error,
        Question
    };

    virtual ~UserPrompt() = default;

    // A notice with an OK button. An empty title means the application's own title.
    virtual void notify(const QString &text, const QString &title, Icon icon) = 0;

    // A notice that does not wait for its OK: the caller goes on at once, and several stay
    // side by side. Hosts that cannot show one otherwise tell it as notify does.
    virtual void announce(const QString &text, const QString &title, Icon icon)
    {
        notify(text, title, icon);
    }

    // A Yes/No question; true means Yes.
    virtual bool askYesNo(const QString &text, const QString &title, Icon icon) = 0;

    // An input box offering `defaultText`; nothing when the user cancels. Hosts without a
    // user to ask cancel.
    virtual std::optional<QString> askText(const QString & /*prompt*/, const QString & /*title*/,
                                           const QString & /*defaultText*/)
    {
        return std::nullopt;
    }
};

// Says nothing and answers No: for hosts that have nobody to ask.
class SilentPrompt final : public UserPrompt
{
public:
    void notify(const QString &, const QString &, Icon) override {}
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
};
