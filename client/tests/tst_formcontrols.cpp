/*
 * Tests the form controls (buttons, text fields, drop-down and date picker) by putting them on a
 * real, shown window and sending them mouse, key and wheel events. A test typically builds a page,
 * adds controls whose callbacks write into local variables, shows the page, acts on it, then
 * compares what the controls display with what the callbacks received. Form-wide validation and
 * saving go through FormField, which is given the page and reaches the fields on it. Controls must
 * be added and the page shown before any input is sent, and results that may arrive later are
 * awaited for up to kTryMs.
 */
#include <optional>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include "ui/app/myapp.h"
#include "screendriver.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customcontinuebutton.h"
#include "ui/controls/customdatepicker.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/formfield.h"

namespace {

// A form page the way screens use the controls: fields in a layout, shown.
struct FormPage
{
    // Declared before the layout because the layout's initializer takes its address. The page is
    // held by value, so when the FormPage goes out of scope it deletes the controls parented to
    // it.
    QWidget page;
    QVBoxLayout *layout = new QVBoxLayout(&page);

    // Takes a control made with new, since the page becomes its owner and deletes it. Returning
    // the same pointer with its own type lets a test construct, add and keep the control in one
    // expression.
    template<typename T>
    T *add(T *control)
    {
        control->setParent(&page);
        layout->addWidget(control);
        return control;
    }
    // QVERIFY returns only from the function it stands in. If the window is not exposed in time
    // the failure is recorded here, but the calling test still goes on to its next line.
    void show()
    {
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
};

// Clicks the picker near its lower left corner, 10 pixels in from the left and 10 up from the
// bottom, and waits for its dialog. Gives null when no visible dialog turns up within kTryMs, so
// callers must check the result before using it.
QDialog *openPicker(CustomDatePicker *picker)
{
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(10, picker->height() - 10));
    QDialog *dialog = nullptr;
    // The condition stores the pointer on every poll, so after a timeout it could still hold a
    // dialog that exists but is hidden. That is why the return value depends on the wait result
    // and not on the pointer.
    const bool open = QTest::qWaitFor([&] { return (dialog = picker->openDialog()) && dialog->isVisible(); }, kTryMs);
    return open ? dialog : nullptr;
}

} // namespace

// Qt Test runs the private slots one after another. The class has no data members: each test
// builds its own widgets and counters, so no test relies on what another one left behind.
class TestFormControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. Test mode redirects the standard paths to separate
    // locations, which keeps a run away from the user's real settings and data.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        MyApp::applyLightTheme();
    }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs the test once
    // for each row that one adds. Renaming one without the other breaks the pairing.
    void buttonTakesPressesWhileLoading_data();
    void buttonTakesPressesWhileLoading();
    void buttonMarginIsNotPressable();
    void buttonsKeepTheirMinimumSize();
    void textFieldValueComesBackOnRebuild_data();
    void textFieldValueComesBackOnRebuild();
    void disabledAndReadOnlyFields();
    void enterMovesToTheNextField();
    void formValidatesEveryField();
    void inputFiltersRefuseEdits();
    void textField2KeepsItsFirstHolder();
    void dropDownAsksForAChoiceWithoutValidator_data();
    void dropDownAsksForAChoiceWithoutValidator();
    void dropDownPickOutlivesANewValue();
    void datePickerShowsDayMonthYear_data();
    void datePickerShowsDayMonthYear();
    void datePickerOffersTheLastYear();
    void datePickerCancelCallsNothing();
    void datePickerPickIsReported();
    void datePickerShowsItsValidatorMessage();
    void dropDownTakesTheWheelOnlyWhenFocused();
};

void TestFormControls::buttonTakesPressesWhileLoading_data()
{
    // The column names and types must match the QFETCH lines of the test, which look them up by
    // name at run time.
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("type");
    // The button type travels through the table as an int and is cast back to ButtonType when the
    // button is built.
    QTest::newRow("normal") << false << int(ButtonType::normal);
    QTest::newRow("normal, loading") << true << int(ButtonType::normal);
    QTest::newRow("outlined, loading") << true << int(ButtonType::outlined);
}

void TestFormControls::buttonTakesPressesWhileLoading()
{
    QFETCH(bool, loading);
    QFETCH(int, type);
    FormPage form;
    int taps = 0;
    auto *button = form.add(new CustomButton(
        QStringLiteral("Save"), [&] { ++taps; },
        CustomButton::Options{.isLoading = loading, .type = ButtonType(type)}));
    form.show();
    // Two clicks must give two taps in every row: neither the loading state nor the first press
    // may block the next one. The loading flag must also come out unchanged, as a press does not
    // switch it.
    ScreenDriver::click(button);
    ScreenDriver::click(button);
    QCOMPARE(taps, 2);
    QCOMPARE(button->isLoading(), loading);
}

void TestFormControls::buttonMarginIsNotPressable()
{
    FormPage form;
    int taps = 0;
    auto *button = form.add(new CustomButton(QStringLiteral("Save"), [&] { ++taps; }));
    form.show();
    // The button sits inside a 20 pixel margin that belongs to the widget. A press at (5, 5) lands
    // in the margin and must not count, while (25, 25) is 5 pixels inside the button and must.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(taps, 0);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(25, 25));
    QCOMPARE(taps, 1);
}

void TestFormControls::buttonsKeepTheirMinimumSize()
{
    FormPage form;
    // A two-letter label needs little room, so the size checked below comes from the minimum and
    // not from the text: 300 + 2 * 20 = 340 wide and 60 + 2 * 20 = 100 high.
    auto *button = form.add(new CustomButton(QStringLiteral("Go"), [] {}));
    int continued = 0;
    auto *next = form.add(new CustomContinueButton([&] { ++continued; }));
    form.show();
    // The margin is 20 on each side of the 300 x 60 button.
    QVERIFY(button->width() >= 340);
    QVERIFY(button->height() >= 100);
    QCOMPARE(next->text(), QStringLiteral("Continue"));
    QVERIFY(next->width() >= 300);
    // The continue button has the same 300 x 60 minimum but no margin around it. A height below
    // 100 shows that, and so does the press at (3, 3), which would miss if a margin were there.
    QVERIFY(next->height() >= 60 && next->height() < 100);
    QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(continued, 1);
}

void TestFormControls::textFieldValueComesBackOnRebuild_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("initialValue");
    QTest::addColumn<QString>("shownAfterRebuild");
    QTest::newRow("value") << std::optional<QString>(QStringLiteral("42")) << std::optional<QString>() << "42";
    QTest::newRow("initial value") << std::optional<QString>() << std::optional<QString>(QStringLiteral("7")) << "7";
    QTest::newRow("value wins over initial value")
        << std::optional<QString>(QStringLiteral("42")) << std::optional<QString>(QStringLiteral("7")) << "42";
    // With neither option set there is nothing to restore, so the rebuild must leave what the user
    // typed.
    QTest::newRow("neither keeps the typing") << std::optional<QString>() << std::optional<QString>() << "typed";
}

void TestFormControls::textFieldValueComesBackOnRebuild()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, initialValue);
    QFETCH(QString, shownAfterRebuild);
    FormPage form;
    QStringList changes;
    auto *field = form.add(new CustomTextField(CustomTextField::Options{
        .initialValue = initialValue, .value = value, .onChanged = [&](const QString &t) { changes.append(t); }}));
    form.show();
    // The field starts with "42" or "7" in some rows. Emptying it first makes the typed word the
    // whole text, so the last reported change can be compared with it directly.
    field->lineEdit()->clear();
    ScreenDriver::type(field, QStringLiteral("typed"));
    QCOMPARE(changes.last(), QStringLiteral("typed"));
    // The page is built again with the same options.
    field->setValue(value);
    QCOMPARE(field->text(), shownAfterRebuild);
}

void TestFormControls::disabledAndReadOnlyFields()
{
    FormPage form;
    auto *disabled = form.add(
        new CustomTextField(CustomTextField::Options{.value = QStringLiteral("a"), .disabled = true}));
    auto *readOnly = form.add(
        new CustomTextField(CustomTextField::Options{.value = QStringLiteral("b"), .readOnly = true}));
    form.show();
    // Both fields refuse the keys, and focus is what tells them apart: a click on the disabled
    // field must not give it focus, while the read-only field takes focus and still keeps its
    // text.
    QTest::mouseClick(disabled->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(disabled->lineEdit(), QStringLiteral("xyz"));
    QCOMPARE(disabled->text(), QStringLiteral("a"));
    QVERIFY(!disabled->lineEdit()->hasFocus());

    QTest::mouseClick(readOnly->lineEdit(), Qt::LeftButton);
    QVERIFY(readOnly->lineEdit()->hasFocus());
    QTest::keyClicks(readOnly->lineEdit(), QStringLiteral("xyz"));
    QCOMPARE(readOnly->text(), QStringLiteral("b"));
}

void TestFormControls::enterMovesToTheNextField()
{
    FormPage form;
    auto *first = form.add(new CustomTextField(CustomTextField::Options{.label = QStringLiteral("First")}));
    auto *second = form.add(new CustomTextField);
    form.show();
    // A widget has keyboard focus only while its window is the active one, so the page is
    // activated before focus is set and checked.
    QApplication::setActiveWindow(&form.page);
    first->lineEdit()->setFocus();
    QTest::keyClick(first->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(second->lineEdit()->hasFocus(), kTryMs);
    QCOMPARE(first->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("First"));
}

void TestFormControls::formValidatesEveryField()
{
    FormPage form;
    QString saved;
    // A validator returns the message to show, or nullopt when the text is acceptable.
    const FieldValidator required = [](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Required");
        return std::nullopt;
    };
    auto *a = form.add(new CustomTextField(CustomTextField::Options{.validator = required}));
    auto *b = form.add(new CustomTextField(
        CustomTextField::Options{.onSaved = [&](const QString &t) { saved = t; }, .validator = required}));
    auto *free = form.add(new CustomTextField);
    form.show();
    // One call must leave a message on both required fields, so validation may not stop at the
    // first failure. The field without a validator counts as valid even though it is empty.
    QVERIFY(!FormField::validateAll(&form.page));
    QCOMPARE(a->errorText(), QStringLiteral("Required"));
    QCOMPARE(b->errorText(), QStringLiteral("Required"));
    QCOMPARE(free->errorText(), QString());

    ScreenDriver::type(a, QStringLiteral("x"));
    ScreenDriver::type(b, QStringLiteral("y"));
    // A second pass replaces the earlier result, so the old message has to be gone once the text
    // is valid. Saving then hands the text to onSaved, and fields without that callback are
    // allowed on the page.
    QVERIFY(FormField::validateAll(&form.page));
    QCOMPARE(a->errorText(), QString());
    FormField::saveAll(&form.page);
    QCOMPARE(saved, QStringLiteral("y"));
}

void TestFormControls::inputFiltersRefuseEdits()
{
    FormPage form;
    auto *field = form.add(new CustomTextField(
        CustomTextField::Options{.inputFormatters = {InputFormatter::digitsOnly(), InputFormatter::lengthLimit(6)}}));
    form.show();
    // The digits-only filter refuses the "a", the digits 1 to 6 fill the limit of six, and the 7
    // is refused as one too many, which leaves "123456".
    ScreenDriver::type(field, QStringLiteral("12a34567"));
    QCOMPARE(field->text(), QStringLiteral("123456"));
}

void TestFormControls::textField2KeepsItsFirstHolder()
{
    FormPage form;
    // The text lives in a controller owned by the test and shared with the field. Setting it from
    // outside changes the field, and typing in the field changes the controller.
    TextController holder(QStringLiteral("start"));
    QStringList changes;
    QStringList submitted;
    auto *field = form.add(new CustomTextField2(
        &holder, [&](const QString &t) { changes.append(t); },
        CustomTextField2::Options{.onsubmitted = [&](const QString &t) { submitted.append(t); }}));
    form.show();
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("start"));
    holder.setText(QStringLiteral("set by the page"));
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("set by the page"));
    field->lineEdit()->clear();
    holder.clear();
    ScreenDriver::type(field, QStringLiteral("ab"));
    QCOMPARE(holder.text(), QStringLiteral("ab"));
    // The exact list shows that only typing is reported, one call per key with the whole text so
    // far. The earlier setText and the two clears add no entry.
    QCOMPARE(changes, QStringList({QStringLiteral("a"), QStringLiteral("ab")}));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QCOMPARE(submitted, QStringList{QStringLiteral("ab")});
}

void TestFormControls::dropDownAsksForAChoiceWithoutValidator_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no choice") << std::optional<QString>() << "Please select a Business Type";
    // A value that is present but holds an empty string counts as no choice, just like a missing
    // value.
    QTest::newRow("empty choice") << std::optional<QString>(QString()) << "Please select a Business Type";
    QTest::newRow("a choice") << std::optional<QString>(QStringLiteral("Retail")) << "";
}

void TestFormControls::dropDownAsksForAChoiceWithoutValidator()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(QString, message);
    FormPage form;
    auto *dropDown = form.add(new CustomDropDownField(
        CustomDropDownField::Options{.items = {QStringLiteral("Retail"), QStringLiteral("Wholesale")},
                                     .hint = QStringLiteral("select"),
                                     .value = value}));
    form.show();
    // The expected result follows from the row: an empty message means the page is valid, so
    // "Retail" must pass and the other two rows must fail.
    QCOMPARE(FormField::validateAll(&form.page), message.isEmpty());
    QCOMPARE(dropDown->errorText(), message);
}

void TestFormControls::dropDownPickOutlivesANewValue()
{
    FormPage form;
    std::optional<QString> seenInHandler;
    // Declared before the control is built because the handler captures this variable by
    // reference. It is null until add returns, so the handler can use it only for picks made
    // afterwards.
    CustomDropDownField *dropDown = nullptr;
    dropDown = form.add(new CustomDropDownField(CustomDropDownField::Options{
        .items = {QStringLiteral("GST"), QStringLiteral("Simple")},
        .hint = QStringLiteral("select"),
        .onChanged = [&](const QString &) { seenInHandler = dropDown->currentChoice(); }}));
    form.show();
    // Without a value no item is selected, and index -1 is what makes the combo box show its
    // placeholder.
    QCOMPARE(dropDown->comboBox()->currentIndex(), -1);
    QCOMPARE(dropDown->comboBox()->placeholderText(), QStringLiteral("select"));

    dropDown->comboBox()->setFocus();
    // From index -1 the Down key moves to the first item, "GST". The handler reads currentChoice
    // during the call, so the control must have stored the pick before it reports it.
    QTest::keyClick(dropDown->comboBox(), Qt::Key_Down);
    QCOMPARE(dropDown->comboBox()->currentText(), QStringLiteral("GST"));
    QCOMPARE(seenInHandler, std::optional<QString>(QStringLiteral("GST")));

    // Once the user has picked, a value set by the page no longer replaces the choice, so "GST"
    // stays although "Simple" is in the list.
    dropDown->setValue(QStringLiteral("Simple"));
    QCOMPARE(dropDown->comboBox()->currentText(), QStringLiteral("GST"));
}

void TestFormControls::datePickerShowsDayMonthYear_data()
{
    QTest::addColumn<std::optional<QDateTime>>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("new year") << std::optional<QDateTime>(QDateTime(QDate(2025, 1, 1), QTime(0, 0))) << "1/1/2025";
    // 5 March 2024 must read 5/3/2024: day first, no padding, and the time of 15:30 left out of
    // the text.
    QTest::newRow("no leading zeros") << std::optional<QDateTime>(QDateTime(QDate(2024, 3, 5), QTime(15, 30)))
                                      << "5/3/2024";
    QTest::newRow("two-digit day and month")
        << std::optional<QDateTime>(QDateTime(QDate(2023, 12, 31), QTime(0, 0))) << "31/12/2023";
    QTest::newRow("none") << std::optional<QDateTime>() << "";
}

void TestFormControls::datePickerShowsDayMonthYear()
{
    QFETCH(std::optional<QDateTime>, value);
    QFETCH(QString, shown);
    FormPage form;
    // Both start as a present but null date instead of nullopt. In the row without a value the
    // callbacks must deliver nullopt, and with this start a callback that never ran would fail the
    // comparison.
    std::optional<QDateTime> saved = QDateTime();
    std::optional<QDateTime> validated = QDateTime();
    auto *picker = form.add(new CustomDatePicker(
        CustomDatePicker::Options{.label = QStringLiteral("Date"),
                                  .value = value,
                                  .onChanged = [](const QDateTime &) {},
                                  .onSave = [&](const std::optional<QDateTime> &v) { saved = v; },
                                  .validator = [&](const std::optional<QDateTime> &v) -> std::optional<QString> {
                                      validated = v;
                                      return std::nullopt;
                                  }}));
    form.show();
    QCOMPARE(picker->textField()->text(), shown);
    QVERIFY(FormField::validateAll(&form.page));
    FormField::saveAll(&form.page);
    // The callbacks get the full value, not the displayed text, so the 15:30 in the second row has
    // to survive.
    QCOMPARE(saved, value);
    QCOMPARE(validated, value);
}

void TestFormControls::datePickerOffersTheLastYear()
{
    FormPage form;
    auto *picker = form.add(new CustomDatePicker(CustomDatePicker::Options{.label = QStringLiteral("Date")}));
    form.show();
    const QDateTime now = QDateTime::currentDateTime();
    QDialog *dialog = openPicker(picker);
    QVERIFY(dialog);
    auto *calendar = dialog->findChild<QCalendarWidget *>(QStringLiteral("datePickerCalendar"));
    QCOMPARE(calendar->selectedDate(), now.date());
    QCOMPARE(calendar->maximumDate(), now.date());
    // Without limits of its own the picker ends at today and starts 365 days of 24 hours earlier.
    // On 10 March 2025 that gives 10 March 2024; when a leap day lies in between, the start falls
    // one calendar day later, as from 10 June 2024 to 11 June 2023.
    QCOMPARE(calendar->minimumDate(), now.addSecs(-365LL * 24 * 3600).date());
    dialog->reject();
}

void TestFormControls::datePickerCancelCallsNothing()
{
    FormPage form;
    int changes = 0;
    const QDateTime value(QDate(2025, 1, 1), QTime(0, 0));
    auto *picker = form.add(
        new CustomDatePicker(CustomDatePicker::Options{.label = QStringLiteral("Date"),
                                                       .value = value,
                                                       .firstDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                                       .lastDate = QDateTime(QDate(2025, 6, 30), QTime(0, 0)),
                                                       .onChanged = [&](const QDateTime &) { ++changes; }}));
    form.show();
    QDialog *dialog = openPicker(picker);
    QVERIFY(dialog);
    auto *calendar = dialog->findChild<QCalendarWidget *>(QStringLiteral("datePickerCalendar"));
    QCOMPARE(calendar->selectedDate(), value.date());
    // Selects another day before cancelling, so that a cancel which still reported or displayed
    // the selection would be noticed.
    calendar->setSelectedDate(QDate(2025, 2, 2));
    ScreenDriver::click(dialog->findChild<QPushButton *>(QStringLiteral("datePickerCancel")));
    QTRY_VERIFY_WITH_TIMEOUT(!picker->openDialog(), kTryMs);
    QCOMPARE(changes, 0);
    QCOMPARE(picker->textField()->text(), QStringLiteral("1/1/2025"));
}

void TestFormControls::datePickerPickIsReported()
{
    FormPage form;
    std::optional<QDateTime> picked;
    auto *picker = form.add(new CustomDatePicker(CustomDatePicker::Options{
        .label = QStringLiteral("Date"), .onChanged = [&](const QDateTime &d) { picked = d; }}));
    form.show();
    QDialog *dialog = openPicker(picker);
    QVERIFY(dialog);
    // Yesterday lies inside the default range and differs from today, which the calendar selects
    // on opening, so the reported date must come from the selection made here.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    dialog->findChild<QCalendarWidget *>()->setSelectedDate(yesterday);
    ScreenDriver::click(dialog->findChild<QPushButton *>(QStringLiteral("datePickerOk")));
    QTRY_VERIFY_WITH_TIMEOUT(picked.has_value(), kTryMs);
    QCOMPARE(picked->date(), yesterday);
    // The control keeps no date: the page shows the pick by setting it.
    QCOMPARE(picker->textField()->text(), QString());
}

void TestFormControls::datePickerShowsItsValidatorMessage()
{
    FormPage form;
    std::optional<QDateTime> value;
    auto *picker = form.add(new CustomDatePicker(
        CustomDatePicker::Options{.label = QStringLiteral("Date"),
                                  .onChanged = [](const QDateTime &) {},
                                  .onSave = [](const std::optional<QDateTime> &) {},
                                  .validator = [](const std::optional<QDateTime> &v) -> std::optional<QString> {
                                      if (!v)
                                          return QStringLiteral("Please select a date");
                                      return std::nullopt;
                                  }}));
    form.show();
    QVERIFY(!FormField::validateAll(&form.page));
    // Under the field, as the text fields show theirs.
    auto *message = picker->findChild<QLabel *>(QStringLiteral("errorText"));
    QVERIFY(message);
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), kTryMs);
    QCOMPARE(message->text(), QStringLiteral("Please select a date"));
    // Both positions are converted to the picker's coordinates, because the label and the line
    // edit may have different parents. The top of the message must be at or below the bottom of
    // the edit: an edit at y = 30 with height 40 needs a message at 70 or lower.
    QVERIFY(message->mapTo(picker, QPoint()).y() >= picker->textField()->lineEdit()->mapTo(picker, QPoint()).y()
                + picker->textField()->lineEdit()->height());

    picker->setValue(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // Validating again with a date set must hide the same label, not just accept the value.
    QVERIFY(FormField::validateAll(&form.page));
    QVERIFY(!message->isVisible());
}

void TestFormControls::dropDownTakesTheWheelOnlyWhenFocused()
{
    // Uses a scroll area in place of FormPage, since the test needs something around the drop-down
    // that can take the wheel when the drop-down does not.
    QScrollArea scroll;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    // "Two" is the middle item, so a wheel step in either direction would visibly change the
    // selection.
    auto *dropDown = new CustomDropDownField(
        CustomDropDownField::Options{.items = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")},
                                     .value = QStringLiteral("Two")});
    auto *other = new CustomTextField;
    layout->addWidget(other);
    layout->addWidget(dropDown);
    // Makes the content much taller than the 300 pixel view, which gives the scroll bar room to
    // move.
    layout->addSpacing(2000);
    scroll.setWidget(content);
    scroll.setWidgetResizable(true);
    scroll.resize(500, 300);
    scroll.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    // Puts focus on the other field first, so the drop-down is certain to be without it for the
    // first wheel step.
    other->lineEdit()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(other->lineEdit()->hasFocus(), kTryMs);
    QComboBox *box = dropDown->comboBox();

    // Sends one wheel event straight to the combo box and returns when it has been handled. A
    // negative delta turns the wheel down, and 120 is one notch of an ordinary mouse wheel. If the
    // box ignores the event, Qt passes it on to the parent widgets.
    const auto wheel = [box](int delta) {
        QWheelEvent event(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    };
    // Without focus the box must let the event through: the selection stays, the page scrolls, and
    // the wheel does not give the box focus.
    wheel(-120);
    QCOMPARE(box->currentText(), QStringLiteral("Two"));
    QVERIFY(scroll.verticalScrollBar()->value() > 0);
    QVERIFY(!box->hasFocus());

    box->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kTryMs);
    // Read after the focus change, so that the comparison below covers the second wheel step
    // alone. This time the box uses the step to move to "Three" and the page must stay where it
    // is.
    const int scrolled = scroll.verticalScrollBar()->value();
    wheel(-120);
    QCOMPARE(box->currentText(), QStringLiteral("Three"));
    QCOMPARE(scroll.verticalScrollBar()->value(), scrolled);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormControls)
#include "tst_formcontrols.moc"
