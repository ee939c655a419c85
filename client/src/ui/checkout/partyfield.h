#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/party.h"
#include "ui/controls/formfield.h"

class PartySuggestionModel;
class QAction;
class QCompleter;
class QLabel;
class QLineEdit;

// An outlined party field with a type-ahead list: suggestions are asked for
// a while after the last keystroke, shown with the party tile, and a click
// or Enter chooses one. The add icon at its end asks for a new party.
class PartyField : public QWidget, public FormField
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr std::chrono::milliseconds kDebounce{500};

    using Search = std::function<QCoro::Task<QList<Party>>(QString)>;
    using Validator = std::function<std::optional<QString>(const QString &)>;

    PartyField(Search search, QWidget *parent = nullptr);

    QString text() const;
    // Shows the text without counting it as typed.
    void setText(const QString &text);
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    QLineEdit *lineEdit() const { return m_edit; }
    QAction *addAction() const { return m_add; }
    QCompleter *completer() const { return m_completer; }
    PartySuggestionModel *suggestions() const { return m_model; }
    QString errorText() const;

    bool validate() override;
    void save() override {}

Q_SIGNALS:
    // The cashier changed the text by typing.
    void edited(const QString &text);
    void partyChosen(const Party &party);
    void addRequested();

private:
    QCoro::Task<> searchFor(QString text, quint64 generation);
    void showSuggestions(QList<Party> parties);

    Search m_search;
    Validator m_validator;
    QLineEdit *m_edit;
    QAction *m_add;
    QLabel *m_error;
    PartySuggestionModel *m_model;
    QCompleter *m_completer;
    // A child, so that a test can watch it instead of the clock.
    QTimer m_debounce{this};
    // Only the answer for the latest text is shown.
    quint64 m_generation = 0;
};
