// The options screen in a real window (Xvfb, xcb): pushed from the root
// navigator, right to left, light and dark at 719 and 720 px, saved as PNG
// files into $KIVORA_SCREENSHOTS (default build/screenshots) to be looked
// at; and what the reader does on it: the main switch unlocking the other
// two, typing into the editors, removing a chip, following a section.

#include "app_window.h"
#include "private_storage.h"
#include "state/app_scope.h"
#include "fake_server.h"
#include "state/navigation.h"
#include "services/api.h"
#include "services/storage.h"
#include "state/notification_provider.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray kCategories = R"([{"id":3,"name":"اقتصاد","taxonomy":"category","count":9},)"
                               R"({"id":5,"name":"رياضة","taxonomy":"category","count":4},)"
                               R"({"id":8,"name":"ثقافة وفنون","taxonomy":"category","count":3},)"
                               R"({"id":11,"name":"تكنولوجيا","taxonomy":"category","count":2},)"
                               R"({"id":12,"name":"صحة","taxonomy":"category","count":2},)"
                               R"({"id":14,"name":"محليات","taxonomy":"category","count":1}])";

} // namespace

class TestScreenshotsOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void look_data();
    void look();
    void readerEditsEverything();

private:
    QQuickWindow *openOptions(int width, int height = 900);
    // On the options screen, or under `under`.
    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const
    {
        return m_app.find(name, under ? under : m_page.data());
    }
    QList<QQuickItem *> findAll(const QString &name, QQuickItem *under) const { return m_app.shownAll(name, under); }
    QStringList chipTexts(QQuickItem *under) const;
    void click(QQuickItem *item) { m_app.click(item); }
    void typeAndSubmit(QQuickItem *editor, const QString &text);
    void save(const QString &name) { QVERIFY(m_app.save(name)); }

    PrivateStorage m_storage;
    AppWindow m_app;
    FakeServer m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<NotificationProvider> m_provider;
    QQuickWindow *m_window = nullptr;
    QPointer<QQuickItem> m_page; // the pushed options screen
};

void TestScreenshotsOptions::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora options look tests"_s));

    m_server.setHandler([](const FakeServer::Request &request) {
        if (request.queryValue(u"rest_route"_s) == u"/wp/v2/categories"_s)
            return FakeServer::json(kCategories);
        return FakeServer::json("[]");
    });
    m_api = std::make_unique<Api>(m_server.baseUrl());
    AppScope::instance()->setApi(m_api.get());
}

void TestScreenshotsOptions::init()
{
    // An icon name missing from the table draws nothing: fail on it.
    QTest::failOnWarning(QRegularExpression(u"^Icons: "_s));
    Storage::setNotificationPrefs(NotificationPrefs());
    m_provider = std::make_unique<NotificationProvider>(m_api.get(), nullptr, NotificationProvider::Options{1h});
    AppScope::instance()->setNotifications(m_provider.get());
}

void TestScreenshotsOptions::cleanup()
{
    m_app.close();
    m_window = nullptr;
    m_provider.reset();
}

QQuickWindow *TestScreenshotsOptions::openOptions(int width, int height)
{
    m_window = m_app.load(width, height);
    if (!m_window || !AppScope::instance()->navigator()->open(Navigator::Options))
        return nullptr;
    if (!QTest::qWaitFor([&] {
            m_page = m_app.topPage(true);
            return m_page && m_page->objectName() == u"optionsScreen"_s;
        }))
        return nullptr;
    return m_window;
}

// The chips under an item as they are shown, in reading order (right to left).
QStringList TestScreenshotsOptions::chipTexts(QQuickItem *under) const
{
    QList<QQuickItem *> chips = findAll(u"itemChip"_s, under) + findAll(u"categoryChip"_s, under);
    std::sort(chips.begin(), chips.end(), [](QQuickItem *a, QQuickItem *b) {
        const QRectF ra = AppWindow::sceneRect(a), rb = AppWindow::sceneRect(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.right() > rb.right();
    });
    QStringList texts;
    for (QQuickItem *chip : chips)
        texts.append(chip->property("text").toString().remove(QChar(0x200F))
                     + (chip->property("checked").toBool() ? u"*"_s : QString()));
    return texts;
}

void TestScreenshotsOptions::typeAndSubmit(QQuickItem *editor, const QString &text)
{
    QQuickItem *field = find(u"chipField"_s, editor);
    QVERIFY(field);
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    // Typed one character at a time, as a keyboard (or an input method) would.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QGuiApplication::sendEvent(m_window, &press);
        QGuiApplication::sendEvent(m_window, &release);
    }
    QTRY_COMPARE(field->property("text").toString(), text);
    QTest::keyClick(m_window, Qt::Key_Return);
}

void TestScreenshotsOptions::look_data()
{
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::addColumn<int>("width");
    for (const auto mode : {ThemeProvider::Light, ThemeProvider::Dark})
        for (const int width : {719, 720})
            QTest::addRow("%s %d", mode == ThemeProvider::Light ? "light" : "dark", width) << mode << width;
}

void TestScreenshotsOptions::look()
{
    QFETCH(ThemeProvider::Mode, mode);
    QFETCH(int, width);
    QVERIFY(AppWindow::setTheme(mode));
    // Notifications on, one section, two keywords and a hashtag followed.
    m_provider->updatePrefs(NotificationPrefs().copyWith({.enabled = true,
                                                          .autoRead = true,
                                                          .categoryIds = QList<qint64>{5},
                                                          .keywords = QStringList{u"النفط"_s, u"الذهب"_s},
                                                          .hashtags = QStringList{u"كأس العالم"_s}}));
    QVERIFY(openOptions(width));
    QQuickItem *picker = find(u"categoryPicker"_s);
    QVERIFY(picker);
    QTRY_COMPARE(findAll(u"categoryChip"_s, picker).size(), 6);

    // Right to left: the title and the back button at the right edge, each
    // switch to the left of its title, the chips starting at the right.
    QQuickItem *screen = m_page;
    QQuickItem *title = find(u"appBarTitle"_s, screen);
    QQuickItem *back = find(u"backButton"_s, screen);
    QVERIFY(title && back);
    QVERIFY(AppWindow::sceneRect(back).right() > width - 16);
    QVERIFY(AppWindow::sceneRect(title).right() < AppWindow::sceneRect(back).left() + 1);
    QQuickItem *row = find(u"enabledRow"_s);
    QQuickItem *toggle = find(u"switch"_s, row);
    QVERIFY(row && toggle);
    QVERIFY(AppWindow::sceneRect(toggle).right() < width / 2);
    const QStringList shown = chipTexts(picker);
    QCOMPARE(shown.value(0), u"اقتصاد"_s);
    QCOMPARE(shown.value(1), u"رياضة*"_s);
    const QRectF firstChip = AppWindow::sceneRect(findAll(u"categoryChip"_s, picker).constFirst());
    QCOMPARE(firstChip.right(), AppWindow::sceneRect(picker).right());
    QCOMPARE(chipTexts(find(u"hashtagEditor"_s)), QStringList{u"#كأس العالم"_s});

    save(u"options-%1-%2"_s.arg(mode == ThemeProvider::Light ? "light" : "dark").arg(width));
}

void TestScreenshotsOptions::readerEditsEverything()
{
    AppScope::instance()->theme()->set(ThemeProvider::Light);
    QVERIFY(openOptions(720, 1000));
    QQuickItem *enabledRow = find(u"enabledRow"_s);
    QQuickItem *soundRow = find(u"soundRow"_s);
    QQuickItem *autoReadRow = find(u"autoReadRow"_s);
    QQuickItem *hint = find(u"everythingHint"_s);
    QVERIFY(enabledRow && soundRow && autoReadRow && hint);
    QQuickItem *soundSwitch = find(u"switch"_s, soundRow);
    save(u"options-off"_s);

    // Off: sound and reading aloud shown but not operable; no hint.
    QVERIFY(!soundRow->isEnabled());
    QVERIFY(!autoReadRow->isEnabled());
    QVERIFY(soundSwitch->property("checked").toBool());
    QVERIFY(!hint->isVisible());
    click(soundSwitch);
    QTest::qWait(100);
    QVERIFY(m_provider->prefs().sound);

    // The main switch turns them on; nothing followed, so the hint shows.
    click(find(u"switch"_s, enabledRow));
    QTRY_VERIFY(m_provider->prefs().enabled);
    QVERIFY(m_provider->polling());
    QTRY_VERIFY(soundRow->isEnabled());
    QVERIFY(hint->isVisible());
    save(u"options-hint"_s);
    click(autoReadRow); // anywhere on the row
    QTRY_VERIFY(m_provider->prefs().autoRead);
    QVERIFY(find(u"switch"_s, autoReadRow)->property("checked").toBool());

    // Keywords: trimmed, cleared after, a repeat adds nothing.
    QQuickItem *keywords = find(u"keywordEditor"_s);
    typeAndSubmit(keywords, u"  النفط "_s);
    QTRY_COMPARE(chipTexts(keywords), QStringList{u"النفط"_s});
    QCOMPARE(find(u"chipField"_s, keywords)->property("text").toString(), QString());
    QVERIFY(!hint->isVisible());
    typeAndSubmit(keywords, u"النفط"_s);
    typeAndSubmit(keywords, u"Gold"_s);
    QTRY_COMPARE(chipTexts(keywords), (QStringList{u"النفط"_s, u"Gold"_s}));
    QCOMPARE(find(u"chipField"_s, keywords)->property("text").toString(), QString());

    // Hashtags: stored without "#", shown with it; removing a chip.
    QQuickItem *hashtags = find(u"hashtagEditor"_s);
    typeAndSubmit(hashtags, u"#هدف"_s);
    QTRY_COMPARE(chipTexts(hashtags), QStringList{u"#هدف"_s});
    QCOMPARE(m_provider->prefs().hashtags, QStringList{u"هدف"_s});
    QQuickItem *chip = findAll(u"itemChip"_s, keywords).constFirst();
    QQuickItem *remove = nullptr;
    const std::function<void(QQuickItem *)> seek = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->inherits("QQuickAbstractButton") && child->isVisible()) // the chip's delete control
                remove = child;
            seek(child);
        }
    };
    seek(chip);
    QVERIFY(remove);
    // Clicked where it is once the chips added above have been laid out.
    QVERIFY(m_app.settle());
    click(remove);
    QTRY_COMPARE(chipTexts(keywords), (QStringList{u"Gold"_s}));

    // Sections: a tap follows, another unfollows.
    QQuickItem *picker = find(u"categoryPicker"_s);
    QTRY_COMPARE(findAll(u"categoryChip"_s, picker).size(), 6);
    click(findAll(u"categoryChip"_s, picker).at(2));
    QTRY_COMPARE(m_provider->prefs().categoryIds, QList<qint64>{8});
    QTRY_VERIFY(chipTexts(picker).contains(u"ثقافة وفنون*"_s));

    // All of it saved as it happened.
    QVERIFY(Storage::notificationPrefs() == m_provider->prefs());
    save(u"options-edited"_s);

    // Switching off keeps the other two as they were.
    click(find(u"switch"_s, enabledRow));
    QTRY_VERIFY(!m_provider->prefs().enabled);
    QTRY_VERIFY(!autoReadRow->isEnabled());
    QVERIFY(find(u"switch"_s, autoReadRow)->property("checked").toBool());
    QVERIFY(!m_provider->polling());

    // Back to the account tab.
    click(find(u"backButton"_s));
    QTRY_COMPARE(AppScope::instance()->navigator()->depth(), 1);
}

QTEST_MAIN(TestScreenshotsOptions)
#include "tst_screenshots_options.moc"
