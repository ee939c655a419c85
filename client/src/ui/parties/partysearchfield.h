#pragma once

#include <chrono>
#include <functional>

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/party.h"

class PartySuggestionModel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// The parties page's search: a filled, rounded field with a search icon, and
// under it, once the typing has paused, a box with a spinner while the
// service is asked, the parties found, or "No Items Found!". An empty field
// shows no box. Choosing a party writes its name into the field.
class PartySearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{500};
    static constexpr int kMaxShownRows = 5;

    using Search = std::function<QCoro::Task<QList<Party>>(QString)>;

    // `overlayHost` holds the box, above everything under the field.
    PartySearchField(Search search, QWidget *overlayHost, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QWidget *suggestionBox() const { return m_box; }
    PartySuggestionModel *suggestions() const { return m_model; }
    QListView *suggestionList() const { return m_list; }
    // Which of the box's faces shows: "spinner", "empty" or "list"; "" when the box is hidden.
    QString boxFace() const;

Q_SIGNALS:
    void partySelected(const Party &party);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> searchFor(QString text, quint64 generation);
    void showFace(QWidget *face);
    void hideBox();
    void placeBox();
    void choose(int row);

    Search m_search;
    QWidget *m_host;
    QLineEdit *m_edit;
    QWidget *m_box;
    QStackedWidget *m_faces;
    QWidget *m_spinner;
    QLabel *m_empty;
    QListView *m_list;
    PartySuggestionModel *m_model;
    // A child, so that a test can watch it instead of the clock.
    QTimer m_debounce{this};
    // Only the answer for the latest text is shown.
    quint64 m_generation = 0;
};
