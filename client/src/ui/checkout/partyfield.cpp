/*
 * Turns typing into a delayed search and offers the answers in a popup at the field. A keystroke
 * restarts the debounce timer; its timeout starts searchFor(), which awaits the search callback
 * and passes the parties to showSuggestions() for the model and the popup. Choosing a row only
 * emits partyChosen(), so the listener decides what the field shows next. The generation counter
 * ties an answer to the search that asked for it.
 */
#include "ui/checkout/partyfield.h"

#include <exception>

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/support/asynctask.h"
#include "ui/checkout/checkouticons.h"
#include "ui/checkout/partysuggestiontile.h"
#include "ui/controls/fielddecoration.h"
#include "ui/controls/uistyle.h"

PartyField::PartyField(Search search, QWidget *parent)
    : QWidget(parent)
    , m_search(std::move(search))
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_model(new PartySuggestionModel(this))
    , m_completer(new QCompleter(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_edit->setObjectName(QStringLiteral("field"));
    m_edit->setPlaceholderText(QStringLiteral("Party"));
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    m_edit->setStyleSheet(FieldDecoration::focusOutlineStyle(false));
    m_add = m_edit->addAction(CheckoutIcons::coloured(CheckoutIcons::addCircle, Qt::black),
                              QLineEdit::TrailingPosition);
    m_add->setObjectName(QStringLiteral("addPartyAction"));
    m_add->setToolTip(tr("New party"));
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);
    setFixedWidth(kWidth);

    // The completer only shows and picks: it never writes into the field
    // itself, the choice goes through partyChosen().
    m_completer->setModel(m_model);
    // Lists the whole model without matching it against the typed text; narrowing is left to the
    // search callback.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_edit);
    m_completer->popup()->setObjectName(QStringLiteral("partySuggestions"));
    m_completer->popup()->setItemDelegate(new PartySuggestionTile(m_completer->popup()));

    m_debounce.setObjectName(QStringLiteral("partySearchDebounce"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { fireAndForget(searchFor(m_edit->text(), ++m_generation), QStringLiteral("Party search")); });
    // textEdited fires for typing but not for setText(), so text written by code starts no search.
    // start() restarts a running timer: keys at 0 and 300 ms give one search, at 800 ms.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_debounce.start();
        Q_EMIT edited(text);
    });
    connect(m_add, &QAction::triggered, this, &PartyField::addRequested);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) {
                if (!index.isValid() || index.row() >= m_model->rowCount())
                    return;
                const Party party = m_model->partyAt(index.row());
                m_completer->popup()->hide();
                Q_EMIT partyChosen(party);
            });
}

QString PartyField::text() const
{
    return m_edit->text();
}

void PartyField::setText(const QString &text)
{
    m_edit->setText(text);
}

QString PartyField::errorText() const
{
    // isHidden() reads the label's own flag, so a message set while the page is off screen is
    // still returned.
    return m_error->isHidden() ? QString() : m_error->text();
}

bool PartyField::validate()
{
    const auto message = m_validator ? m_validator(m_edit->text()) : std::nullopt;
    if (!message) {
        m_error->hide();
        return true;
    }
    m_error->setText(*message);
    m_error->show();
    return false;
}

QCoro::Task<> PartyField::searchFor(QString text, quint64 generation)
{
    if (!m_search)
        co_return;
    QPointer guard(this);
    QList<Party> parties;
    // A failed search leaves the list empty, which closes the popup just as an answer without
    // parties does.
    try {
        parties = co_await m_search(text);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Party search failed:" << error.what();
    }
    // The widget may be gone after the wait, so the guard is tested before a member is read. If
    // search 2 starts while search 1 is waiting, m_generation is 2 and answer 1 is dropped.
    if (!guard || generation != m_generation)
        co_return;
    showSuggestions(std::move(parties));
}

void PartyField::showSuggestions(QList<Party> parties)
{
    m_model->setParties(std::move(parties));
    // An answer can arrive after the field was hidden; no popup opens for it then.
    if (m_model->rowCount() == 0 || !m_edit->isVisible()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete(m_edit->rect());
}
