/*
 * Waits for a pause in the typing, asks the given search function and shows the outcome in a box
 * laid over the host widget. The path runs from textEdited through the debounce timer to searchFor
 * and showFace, and ends in choose, which emits partySelected. Starting a search, emptying the
 * field or choosing a row raises m_generation, and an answer that carries an older number is
 * dropped. An event filter on the field and on the host handles keys, loss of focus and the
 * placing of the box.
 */
#include "ui/parties/partysearchfield.h"

#include <exception>

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/support/asynctask.h"
#include "ui/checkout/partysuggestiontile.h"
#include "ui/controls/appbar.h"
#include "ui/controls/fielddecoration.h"
#include "ui/controls/icons.h"
#include "ui/controls/progressindicator.h"
#include "ui/controls/uistyle.h"

// The box is a child of the overlay host, not of this widget, so it can reach beyond the field's
// rectangle. It is deleted with the host, which must therefore live as long as the field uses it.
PartySearchField::PartySearchField(Search search, QWidget *overlayHost, QWidget *parent)
    : QWidget(parent)
    , m_search(std::move(search))
    , m_host(overlayHost)
    , m_edit(new QLineEdit(this))
    , m_box(new QFrame(overlayHost))
    , m_faces(new QStackedWidget(m_box))
    , m_spinner(new QWidget(m_faces))
    , m_empty(new QLabel(QStringLiteral("No Items Found!"), m_faces))
    , m_list(new QListView(m_faces))
    , m_model(new PartySuggestionModel(this))
{
    m_edit->setObjectName(QStringLiteral("searchField"));
    m_edit->setPlaceholderText(QStringLiteral("Search"));
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    m_edit->setStyleSheet(FieldDecoration::filledStyle(10));
    m_edit->addAction(AppBar::blackIcon(Icons::search), QLineEdit::LeadingPosition);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);

    m_box->setObjectName(QStringLiteral("suggestionBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QStringLiteral("#suggestionBox { background: white; border: 1px solid #DDDDDD;"
                                        " border-radius: 8px; }"));
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(new ProgressIndicator(UiStyle::kAccent, m_spinner), 0, Qt::AlignCenter);
    m_empty->setObjectName(QStringLiteral("noItemsFound"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: grey;"));
    m_list->setObjectName(QStringLiteral("partySuggestions"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PartySuggestionTile(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Without this a click on a suggestion would take the focus from the field, and the FocusOut
    // would hide the box before the click is handled.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_faces->addWidget(m_spinner);
    m_faces->addWidget(m_empty);
    m_faces->addWidget(m_list);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(1, 4, 1, 4);
    boxLayout->addWidget(m_faces);
    m_box->hide();

    m_debounce.setObjectName(QStringLiteral("partySearchDebounce"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { fireAndForget(searchFor(m_edit->text(), ++m_generation), QStringLiteral("Party search")); });
    // textEdited is not emitted by setText, so the name that choose writes into the field starts
    // no new search.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty()) {
            // Nothing to search: no box, and no late answer for an earlier text.
            m_debounce.stop();
            ++m_generation;
            hideBox();
            return;
        }
        // Starting a running timer begins the wait anew: letters typed at 0, 300 and 600 ms lead
        // to one search, at 1100 ms.
        m_debounce.start();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    m_edit->installEventFilter(this);
    m_host->installEventFilter(this);
}

QString PartySearchField::boxFace() const
{
    // isHidden asks about the box itself; isVisible would also be false while the window around it
    // is not shown.
    if (m_box->isHidden())
        return QString();
    if (m_faces->currentWidget() == m_spinner)
        return QStringLiteral("spinner");
    return m_faces->currentWidget() == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

// A search that throws is logged and ends like one that found nothing, with the empty face. The
// same happens when no search function was given.
QCoro::Task<> PartySearchField::searchFor(QString text, quint64 generation)
{
    QPointer guard(this);
    showFace(m_spinner);
    QList<Party> parties;
    try {
        if (m_search)
            parties = co_await m_search(text);
    } catch (const std::exception &error) {
        qDebug().noquote() << "Party search failed:" << error.what();
    }
    // The guard is tested first, because m_generation must not be read once the field is gone.
    if (!guard || generation != m_generation)
        co_return;
    m_model->setParties(std::move(parties));
    showFace(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
}

void PartySearchField::showFace(QWidget *face)
{
    m_faces->setCurrentWidget(face);
    // The first row is made current, so Return chooses it without a press of Down.
    if (face == m_list && m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    // Comes after the face is set, because placeBox takes the height from the current face.
    placeBox();
    m_box->show();
    m_box->raise();
}

void PartySearchField::hideBox()
{
    m_box->hide();
}

void PartySearchField::placeBox()
{
    // The box is the host's child, so its place, four pixels under the edit, is worked out in the
    // host's coordinates.
    const QPoint below = m_edit->mapTo(m_host, QPoint(0, m_edit->height() + 4));
    int height = 72;
    if (m_faces->currentWidget() == m_list)
        height = int(qMin<qsizetype>(m_model->rowCount(), kMaxShownRows)) * PartySuggestionTile::kHeight + 10;
    m_box->setGeometry(below.x(), below.y(), m_edit->width(), height);
}

void PartySearchField::choose(int row)
{
    // Return passes the list's current row, which is -1 when there is none.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, so that it stays whole whatever the receivers of partySelected do to the model.
    const Party party = m_model->partyAt(row);
    // A pending or running search would otherwise open the box again over the chosen name.
    m_debounce.stop();
    ++m_generation;
    hideBox();
    m_edit->setText(party.name.value_or(QString()));
    Q_EMIT partySelected(party);
}

// Arrow keys and Return are kept from the edit only while the list shows; with the spinner or the
// empty face they reach it as usual. Escape is consumed whenever the box is open.
bool PartySearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (!m_box->isHidden())
            placeBox();
    } else if (watched == m_edit && event->type() == QEvent::KeyPress && !m_box->isHidden()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool listed = m_faces->currentWidget() == m_list;
        const int current = m_list->currentIndex().row();
        switch (key->key()) {
        case Qt::Key_Escape:
            hideBox();
            return true;
        case Qt::Key_Down:
            if (listed && current + 1 < m_model->rowCount())
                m_list->setCurrentIndex(m_model->index(current + 1));
            return listed;
        case Qt::Key_Up:
            if (listed && current > 0)
                m_list->setCurrentIndex(m_model->index(current - 1));
            return listed;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (listed)
                choose(current);
            return listed;
        default:
            break;
        }
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // A click on a suggestion keeps the focus in the field; anywhere else closes the box.
        hideBox();
    }
    return QWidget::eventFilter(watched, event);
}
