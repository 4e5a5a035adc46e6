// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LineFields.h"

#include <QByteArrayList>
#include <QTest>

#include <vector>

// A line of the history or snapshot file split at its separator: exactly the fields asked for.
class TestLineFields : public QObject {
    Q_OBJECT
private slots:
    void splitsIntoExactlyThatMany_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("count");
        // An empty list can stand for refusal because a successful split in these rows has at
        // least one field, be it an empty one.
        QTest::addColumn<QByteArrayList>("fields"); // empty: refused
        QTest::newRow("as many fields as asked") << QByteArray("1,2,3") << 3 << QByteArrayList{"1", "2", "3"};
        // Two separators bound three fields: n separators make n + 1.
        QTest::newRow("empty fields count") << QByteArray(",,") << 3 << QByteArrayList{"", "", ""};
        QTest::newRow("an empty last field counts") << QByteArray("1,2,") << 3 << QByteArrayList{"1", "2", ""};
        QTest::newRow("an empty line is one empty field") << QByteArray() << 1 << QByteArrayList{""};
        QTest::newRow("a line without the separator is one field") << QByteArray("abc") << 1 << QByteArrayList{"abc"};
        QTest::newRow("one field too few is refused") << QByteArray("1,2") << 3 << QByteArrayList{};
        QTest::newRow("one field too many is refused") << QByteArray("1,2,3,4") << 3 << QByteArrayList{};
        // Three separators make four fields, the last one empty, so asking for three fails.
        QTest::newRow("a trailing separator is one field more") << QByteArray("1,2,3,") << 3 << QByteArrayList{};
        QTest::newRow("an empty line is too few for two") << QByteArray() << 2 << QByteArrayList{};
        QTest::newRow("other separators are text") << QByteArray("1;2 3,4") << 2 << QByteArrayList{"1;2 3", "4"};
    }
    void splitsIntoExactlyThatMany() {
        QFETCH(QByteArray, line);
        QFETCH(int, count);
        QFETCH(QByteArrayList, fields);
        // The size of this vector is the number of fields asked for; splitExactly gets no separate
        // count, so it must be sized before the call.
        std::vector<QByteArrayView> got(static_cast<std::size_t>(count));
        // The views in got point into line, which has to stay alive and unchanged while they are
        // read.
        const bool split = splitExactly(line, ',', got);
        QCOMPARE(split, !fields.isEmpty());
        if (!split)
            return;
        // Copied into a list of the type of the expected column, so that QCOMPARE can compare the
        // two.
        QByteArrayList texts;
        for (const QByteArrayView field : got) {
            texts += field.toByteArray();
            // Views into the line, not copies.
            QVERIFY(field.isEmpty() ||
                    (field.data() >= line.constData() && field.data() < line.constData() + line.size()));
        }
        QCOMPARE(texts, fields);
    }
};

// Splitting needs no event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestLineFields)
#include "tst_linefields.moc"
