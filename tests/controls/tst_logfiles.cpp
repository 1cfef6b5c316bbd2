/*
 * Runs saving and loading through a Logger with real files in a temporary directory. A function
 * set with setSaveDialog takes the place of the file dialog, and an empty path from it means
 * cancelled. Messages to the user are collected in the fixture's prompt, where the tests count
 * them and check title, icon and text. Each test makes its own fixture, while the directory is
 * shared.
 */
#include "controls/LoggerFixture.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

class TestLogFiles : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run and is removed with this object. Files of earlier tests are still
    // there, so every test uses a file name of its own.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A failed QVERIFY leaves only this helper; the calling test is marked as failed but runs on.
    // The file is closed when the helper returns, so the bytes are on hand for the logger to load.
    static void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // A file that cannot be opened gives the same result as an empty one, so callers also check
    // for content they expect. Opening without the Text flag keeps CR LF visible on every
    // platform.
    static QByteArray readBytes(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QByteArray();
        return in.readAll();
    }

private Q_SLOTS:
    // Three entries become five lines in the file, because a header and the time of saving come
    // first. Loading takes these two as entries as well, so the former entry 1 is entry 3
    // afterwards.
    void saveThenLoadAddsTheTwoHeaderLines()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("round.log"));
        int dialogs = 0;
        f.logger->setSaveDialog([&] {
            ++dialogs;
            return file;
        });
        f.logger->AddLog(QStringLiteral("GET /file HTTP/1.1"), 3, 0);
        f.logger->AddLog(QStringLiteral("HTTP/1.1 206 Partial Content"), 6, 1);
        f.logger->AddLog(QStringLiteral("refused"), 1, 23);
        f.logger->SaveLogs();
        QCOMPARE(dialogs, 1);
        QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Log saved to file: ") + file});
        QCOMPARE(f.prompt.asked.at(0).title, QStringLiteral("Logger"));
        QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Information);

        // Splitting at LF leaves the CR at the end of each piece, hence the "\r" in the expected
        // values.
        const QList<QByteArray> lines = readBytes(file).split('\n');
        QCOMPARE(lines.size(), 6); // five lines and the empty rest after the last CR LF
        QCOMPARE(lines.at(0), QByteArray("Generic Test\r"));
        QVERIFY(lines.at(1).startsWith("Saved By Logger On: "));
        QCOMPARE(lines.at(3), QByteArray("HTTP/1.1 206 Partial Content|6,1\r"));

        // The second argument chooses between appending and replacing, the third whether messages
        // are shown.
        QVERIFY(f.logger->LoadLogs(file, false, true));
        QCOMPARE(f.prompt.texts().last(), QStringLiteral("Log loaded from file: ") + file);
        QCOMPARE(f.logger->GetCount(), 5);
        const LogBuffer &b = f.logger->buffer();
        QCOMPARE(b.getLog(1), QStringLiteral("Generic Test"));
        QVERIFY(b.getLog(2).startsWith(QStringLiteral("Saved By Logger On: ")));
        // Neither header line has a bar, so both get category 0 and style 0.
        for (int i : {1, 2}) {
            QCOMPARE(int(b.entry(i).category), 0);
            QCOMPARE(int(b.entry(i).style), 0);
        }
        QCOMPARE(b.getLog(3), QStringLiteral("GET /file HTTP/1.1"));
        QCOMPARE(int(b.entry(3).category), 3);
        QCOMPARE(int(b.entry(4).category), 6);
        QCOMPARE(int(b.entry(4).style), 1);
        QCOMPARE(int(b.entry(5).category), 1);
        QCOMPARE(int(b.entry(5).style), 23);
        // Loading ends with one redraw, not one per line.
        QCOMPARE(f.logger->drawStats().firstLine, 1);
    }

    void textWithBarsAndCommasSurvives()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("bar.log"));
        f.logger->AddLog(QStringLiteral("a|b"), 2, 1);
        f.logger->AddLog(QStringLiteral("x, y|z,w"), 4, 16);
        // Without a header only the line with the time precedes the entries, so "a|b" returns as
        // entry 2.
        QVERIFY(f.logger->writeLogFile(file, QString(), false));
        QVERIFY(f.prompt.asked.isEmpty());
        const QByteArray bytes = readBytes(file);
        QVERIFY(!bytes.startsWith("\r\n")); // an empty header is not written
        QVERIFY(bytes.endsWith("\r\na|b|2,1\r\nx, y|z,w|4,16\r\n"));

        QVERIFY(f.logger->LoadLogs(file, false, false));
        QCOMPARE(f.logger->GetCount(), 3);
        QCOMPARE(f.logger->getLog(2), QStringLiteral("a|b"));
        QCOMPARE(int(f.logger->buffer().entry(2).category), 2);
        QCOMPARE(int(f.logger->buffer().entry(2).style), 1);
        QCOMPARE(f.logger->getLog(3), QStringLiteral("x, y|z,w"));
        QCOMPARE(int(f.logger->buffer().entry(3).style), 16);
    }

    // The rows follow a line through both steps: the split into text and numbers, then the checks
    // of the buffer, which may change or refuse what was read.
    void suffixes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("style");
        QTest::newRow("bar 7") << QByteArray("t|7") << true << "t" << 7 << 0;
        QTest::newRow("bar comma 5") << QByteArray("t|,5") << true << "t" << 0 << 0;
        QTest::newRow("no bar") << QByteArray("plain, text") << true << "plain, text" << 0 << 0;
        QTest::newRow("empty suffix") << QByteArray("t|") << true << "t" << 0 << 0;
        QTest::newRow("blanks inside numbers") << QByteArray("t| 1 ,2 2") << true << "t" << 1 << 22;
        QTest::newRow("halves to even") << QByteArray("t|2.5,3.5") << true << "t" << 2 << 4;
        // 200 fits in a byte and passes the reading; the buffer then lowers it to 23.
        QTest::newRow("style clamped") << QByteArray("t|1,200") << true << "t" << 1 << 23;
        // 9 is a readable number but no valid category, so this line is left out while the loading
        // goes on and still succeeds.
        QTest::newRow("category 9 refused") << QByteArray("t|9,1") << false << "" << 0 << 0;
    }

    void suffixes()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, added);
        QFETCH(QString, text);
        QFETCH(int, category);
        QFETCH(int, style);
        LoggerFixture f;
        const QString file = path(QStringLiteral("suffix.log"));
        // The line under test stands between two good ones. Finding "last" at the end shows that
        // the loading went past it.
        writeBytes(file, "first\r\n" + line + "\r\nlast|5,0\r\n");
        QVERIFY(f.logger->LoadLogs(file, false, false));
        QCOMPARE(f.logger->GetCount(), added ? 3 : 2);
        QCOMPARE(f.logger->getLog(f.logger->GetCount()), QStringLiteral("last"));
        if (added) {
            const LogEntry &e = f.logger->buffer().entry(2);
            QCOMPARE(e.text, text);
            QCOMPARE(int(e.category), category);
            QCOMPARE(int(e.style), style);
        }
    }

    void valueAboveAByteStopsLoading_data()
    {
        QTest::addColumn<bool>("messages");
        QTest::newRow("silent") << false;
        QTest::newRow("with messages") << true;
    }

    // Unlike a refused category, a number too large for a byte ends the loading and makes it fail.
    // The entry loaded before it stays in the log, and the third line is not added.
    void valueAboveAByteStopsLoading()
    {
        QFETCH(bool, messages);
        LoggerFixture f;
        const QString file = path(QStringLiteral("overflow.log"));
        writeBytes(file, "one|1,0\r\ntwo|300,0\r\nthree|2,0\r\n");
        QVERIFY(!f.logger->LoadLogs(file, false, messages));
        QCOMPARE(f.logger->GetCount(), 1);
        QCOMPARE(f.logger->getLog(1), QStringLiteral("one"));
        if (!messages) {
            QVERIFY(f.prompt.asked.isEmpty());
        } else {
            // One message in all: the error is shown, and no success message follows it.
            QCOMPARE(f.prompt.asked.size(), 1);
            QCOMPARE(f.prompt.asked.at(0).title, QStringLiteral("Logger"));
            QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Error);
        }
        // Drawing resumed: a later addition redraws again.
        f.logger->resetDrawStats();
        f.logger->AddLog(QStringLiteral("after"), 0);
        // Lets a redraw that waits for the event loop run before the passes are counted.
        QCoreApplication::processEvents();
        QCOMPARE(f.logger->drawStats().passes, 1);
    }

    // The reading leaves the lone LF inside the text, and the buffer turns it into a blank when
    // the line is added. The empty entry 4 comes from the second CR with its LF.
    void lineEnds()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("ends.log"));
        writeBytes(file, "cr only\rcr lf\r\nlone\nfeed|3,0\r\r\nno end");
        QVERIFY(f.logger->LoadLogs(file, false, false));
        QCOMPARE(f.logger->GetCount(), 5);
        QCOMPARE(f.logger->getLog(1), QStringLiteral("cr only"));
        QCOMPARE(f.logger->getLog(2), QStringLiteral("cr lf"));
        QCOMPARE(f.logger->getLog(3), QStringLiteral("lone feed"));
        QCOMPARE(int(f.logger->buffer().entry(3).category), 3);
        QCOMPARE(f.logger->getLog(4), QString());
        QCOMPARE(f.logger->getLog(5), QStringLiteral("no end"));
    }

    // When replacing, the old entries are gone even though the file cannot be read; when
    // appending, both stay. The choice about messages has no influence on this.
    void missingFile_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("messages");
        QTest::addColumn<int>("remaining");
        QTest::newRow("replace, with messages") << false << true << 0;
        QTest::newRow("replace, silent") << false << false << 0;
        QTest::newRow("append, with messages") << true << true << 2;
        QTest::newRow("append, silent") << true << false << 2;
    }

    void missingFile()
    {
        QFETCH(bool, append);
        QFETCH(bool, messages);
        QFETCH(int, remaining);
        LoggerFixture f;
        f.addLines(2);
        QVERIFY(!f.logger->LoadLogs(path(QStringLiteral("absent.log")), append, messages));
        QCOMPARE(f.logger->GetCount(), remaining);
        QCOMPARE(f.prompt.asked.size(), messages ? 1 : 0);
        if (messages) {
            // The wording of the error is left open; it just must not be empty or look like the
            // success message.
            QVERIFY(!f.prompt.asked.at(0).text.isEmpty());
            QVERIFY(!f.prompt.asked.at(0).text.startsWith(QStringLiteral("Log loaded")));
            QCOMPARE(f.prompt.asked.at(0).title, QStringLiteral("Logger"));
            QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Error);
        }
    }

    void appendKeepsWhatIsThere()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("append.log"));
        writeBytes(file, "new|1,0\r\n");
        f.addLines(2);
        QVERIFY(f.logger->LoadLogs(file, true, false));
        QCOMPARE(f.logger->GetCount(), 3);
        QCOMPARE(f.logger->getLog(1), QStringLiteral("line 1"));
        QCOMPARE(f.logger->getLog(3), QStringLiteral("new"));
        // The selection moves to the line of the loaded entry: two old lines and one new one make
        // 3.
        QCOMPARE(f.logger->SelectedLine(), 3);
    }

    // The check for an empty log comes before the dialog, so the user is not asked for a file name
    // in vain.
    void saveLogsOnAnEmptyBufferOpensNoDialog()
    {
        LoggerFixture f;
        int dialogs = 0;
        f.logger->setSaveDialog([&] {
            ++dialogs;
            return QString();
        });
        f.logger->SaveLogs();
        QCOMPARE(dialogs, 0);
        QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("There are no logs to save!")});
        QCOMPARE(f.prompt.asked.at(0).title, QStringLiteral("Log Empty"));
        QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    }

    // The menu entry does not share the empty check of SaveLogs: it writes a file that holds just
    // the two header lines.
    void menuSaveOnAnEmptyBufferWritesTheHeaders()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("empty.log"));
        f.logger->setSaveDialog([&] { return file; });
        f.logger->mnuSaveLog()->trigger();
        const QByteArray bytes = readBytes(file);
        QVERIFY(bytes.startsWith("Generic Test\r\nSaved By Logger On: "));
        QCOMPARE(bytes.count("\r\n"), 2);
        QVERIFY(bytes.endsWith("\r\n"));
    }

    void cancelledDialogDoesNothing()
    {
        LoggerFixture f;
        f.addLines(1);
        int dialogs = 0;
        f.logger->setSaveDialog([&] {
            ++dialogs;
            return QString();
        });
        // Other tests leave files in the shared directory, so the listing is compared with an
        // earlier one instead of being expected to be empty.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
        f.logger->SaveLogs();
        QCOMPARE(dialogs, 1);
        QVERIFY(f.prompt.asked.isEmpty());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    }

    void saveReplacesAnExistingFile()
    {
        LoggerFixture f;
        const QString file = path(QStringLiteral("replace.log"));
        // The old content is far longer than the new one, so any bytes left over from it would
        // show up behind the new text.
        writeBytes(file, QByteArray(5000, 'o'));
        f.logger->AddLog(QStringLiteral("only"), 0);
        QVERIFY(f.logger->writeLogFile(file, QStringLiteral("Generic Test"), false));
        const QByteArray bytes = readBytes(file);
        QVERIFY(!bytes.contains("ooo"));
        QVERIFY(bytes.endsWith("\r\nonly|0,0\r\n"));
    }

    void failedSaveIsReportedToTheUser()
    {
        LoggerFixture f;
        f.addLines(1);
        // The folder does not exist and saving does not create it, so the file cannot be opened
        // for writing.
        const QString file = path(QStringLiteral("no-such-folder/x.log"));
        f.logger->setSaveDialog([&] { return file; });
        f.logger->SaveLogs();
        QVERIFY(!QFile::exists(file));
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Error);
        QVERIFY(!f.prompt.asked.at(0).text.startsWith(QStringLiteral("Log saved")));
        // Written by the host without messages, a failure stays silent.
        QVERIFY(!f.logger->writeLogFile(file, QString(), false));
        // Still the one message from SaveLogs; the second attempt added none.
        QCOMPARE(f.prompt.asked.size(), 1);
    }
};

// Logger is a widget and needs the full application object that this macro creates.
QTEST_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
