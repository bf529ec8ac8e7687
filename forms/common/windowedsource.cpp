#include "forms/common/windowedsource.h"

#include "core/connection.h"
#include "core/readquery.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace forms {

namespace {

constexpr char kKeySeparator = '\x1f';
// A slice of reading between two turns of the event loop.
constexpr int kSliceRows = 20000;
constexpr int kSliceMs = 30;
// The grid hears of more rows at most this often while a long order is read.
constexpr int kPublishMs = 250;
// Blocks kept in memory (64 rows each): some screens up and down of where the user has been.
constexpr int kKeptBlocks = 32;

// A joined order reads the rows of this many links at a time (one statement prepared once, its
// list filled up with a code no row holds); a link of two columns costs two values. The server
// tries every row it reads against the whole list: 100 values read a million movements twice as
// fast as 500, the statements' own cost still small.
constexpr int kLinkValues = 100;
// Rows a joined order reads at a time, about.
constexpr int kBatchRows = 2000;
// Names the server hands over in order are read this many at a time, as the places need them:
// about one fetch from the server, so that a turn of the event loop waits for one round trip.
constexpr int kNameRows = 500;
// ... and this many at the title click: a screen's worth comes in one fetch from a server far
// away, where two thousand took a dozen before the first rows could show.
constexpr int kFirstNameRows = 64;
// A nearest-key search reads on for its rows this long before it leaves them to the background
// reading: with the screen painted after it, a keystroke stays within a tenth of a second.
constexpr int kSeekWaitMs = 30;

QString joined(const QStringList& parts, const QString& glue) {
    return parts.join(glue);
}

// The wait cursor while a step that cannot be cut in slices runs (the names of a large table
// ranked, the rows before a searched name read).
struct BusyCursor {
    BusyCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A link as the server compares it: trailing blanks do not count.
QString linkPart(const QVariant& value) {
    QString s = value.toString();
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// A link as read from a row whose first `parts` columns hold it (the names' keys, the listed
// table's link columns).
std::string linkOf(const core::ReadQuery& q, int parts) {
    QString link = linkPart(q.value(0));
    for (int p = 1; p < parts; ++p)
        link += QLatin1Char(kKeySeparator) + linkPart(q.value(p));
    return link.toStdString();
}

} // namespace

// --- record keys -----------------------------------------------------------------------------

void KeyList::clear() {
    std::vector<char>().swap(m_bytes);
    m_size = 0;
}

void KeyList::reserve(size_t rows) {
    m_bytes.reserve(rows * m_width);
}

void KeyList::widen(size_t width) {
    std::vector<char> bytes(m_size * width, '\0');
    for (size_t i = 0; i < m_size; ++i)
        std::memcpy(bytes.data() + i * width, m_bytes.data() + i * m_width, m_width);
    m_bytes.swap(bytes);
    m_width = width;
}

void KeyList::push_back(std::string_view key) {
    if (key.size() > m_width) widen(key.size());
    const size_t at = m_bytes.size();
    m_bytes.resize(at + m_width, '\0');
    std::memcpy(m_bytes.data() + at, key.data(), key.size());
    ++m_size;
}

void KeyList::truncate(size_t rows) {
    if (rows >= m_size) return;
    m_size = rows;
    m_bytes.resize(rows * m_width);
}

std::string_view KeyList::at(size_t row) const {
    const char* p = m_bytes.data() + row * m_width;
    return std::string_view(p, strnlen(p, m_width));
}

void KeyList::sort(size_t begin, size_t end) {
    std::vector<std::string> keys;
    keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        keys.emplace_back(at(i));
    std::sort(keys.begin(), keys.end());
    for (size_t i = begin; i < end; ++i) {
        char* p = m_bytes.data() + i * m_width;
        std::memset(p, 0, m_width);
        std::memcpy(p, keys[i - begin].data(), keys[i - begin].size());
    }
}

WindowedSource::Ranks::Ranks()
    : nameEnd{0}
    , firstLink{0, 0}
    , firstRow{-1, -1} {}

void WindowedSource::Ranks::add(const QString& name, std::string link, bool samePlace) {
    if (!samePlace) {
        names += name.toStdString();
        nameEnd.push_back(quint32(names.size()));
        // The end of the links so far is where the new place's begin.
        firstLink.push_back(firstLink.back());
        firstRow.push_back(-1);
    }
    links.push_back(std::move(link));
    firstLink.back() = quint32(links.size());
}

void WindowedSource::Ranks::truncate(int places) {
    if (places >= count()) return;
    names.resize(nameEnd[places - 1]);
    nameEnd.resize(places);
    links.resize(firstLink[places]);
    firstLink.resize(places + 1);
    firstRow.resize(places + 1);
    firstRow[places] = -1;
    next = std::min(next, places);
}

void WindowedSource::Ranks::insert(int at, Ranks&& gap, size_t rowsAt, size_t gapRows) {
    Ranks out;
    out.names.reserve(names.size() + gap.names.size());
    out.nameEnd.reserve(nameEnd.size() + gap.nameEnd.size());
    out.links.reserve(links.size() + gap.links.size());
    out.firstRow[0] = firstRow[0];
    const auto shifted = [](int row, size_t by) { return row < 0 ? -1 : int(size_t(row) + by); };
    const auto copy = [&out](Ranks& from, int p, int row) {
        out.names.append(from.names, from.nameEnd[p - 1], from.nameEnd[p] - from.nameEnd[p - 1]);
        out.nameEnd.push_back(quint32(out.names.size()));
        for (quint32 l = from.firstLink[p]; l < from.firstLink[p + 1]; ++l)
            out.links.push_back(std::move(from.links[l]));
        out.firstLink.push_back(quint32(out.links.size()));
        out.firstRow.back() = row;
        out.firstRow.push_back(-1);
    };
    for (int p = 1; p < at; ++p)
        copy(*this, p, firstRow[p]);
    for (int p = 1; p < gap.count(); ++p)
        copy(gap, p, shifted(gap.firstRow[p], rowsAt));
    for (int p = at; p < count(); ++p)
        copy(*this, p, shifted(firstRow[p], gapRows));
    out.firstRow.back() = shifted(firstRow.back(), gapRows);
    out.next = next >= at ? next + gap.count() - 1 : next;
    out.open = open;
    *this = std::move(out);
}

QString WindowedSource::Ranks::name(int r) const {
    if (r <= 0 || r >= count()) return {};
    return QString::fromUtf8(names.data() + nameEnd[r - 1], int(nameEnd[r] - nameEnd[r - 1]));
}

WindowedSource::WindowedSource(const WindowedSpec& spec, QObject* parent)
    : RowSource(parent)
    , m_spec(spec)
    , m_connectionName(QString::fromLatin1(core::kMainConnection))
    , m_seekWaitMs(kSeekWaitMs) {
    m_slice = new QTimer(this);
    m_slice->setSingleShot(true);
    m_slice->setInterval(0);
    connect(m_slice, &QTimer::timeout, this, [this] {
        if (!m_open || m_complete || !reading()) return;
        const bool read = advance(kSliceRows, kSliceMs);
        if (m_seeking && (!read || settleSeek() != LocateResult::Pending)) m_seeking = false;
        if (read && !m_complete) m_slice->start();
    });
}

WindowedSource::~WindowedSource() = default;

void WindowedSource::setParameter(const QString& name, const QVariant& value) {
    const QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto& p : m_params) {
        if (p.first.compare(bare, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({bare, value});
}

QString WindowedSource::fieldName(int field) const {
    return field >= 0 && field < m_spec.fields.size() ? m_spec.fields.at(field).name : QString();
}

int WindowedSource::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_spec.fields.size(); ++i)
        if (m_spec.fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

FieldType WindowedSource::fieldType(int field) const {
    return field >= 0 && field < m_spec.fields.size() ? m_spec.fields.at(field).type : FieldType::Text;
}

int WindowedSource::fieldWidth(int field) const {
    return field >= 0 && field < m_spec.fields.size() ? m_spec.fields.at(field).width : 0;
}

int WindowedSource::sortFieldIndex() const {
    return m_sortField.isEmpty() ? -1 : fieldIndex(m_sortField);
}

QStringList WindowedSource::keyAt(int row) const {
    if (row < 0 || row >= int(m_keys.size())) return {};
    const std::string_view key = m_keys.at(size_t(row));
    return QString::fromUtf8(key.data(), qsizetype(key.size())).split(QLatin1Char(kKeySeparator));
}

// --- reading the order -----------------------------------------------------------------------

bool WindowedSource::open() {
    close();
    m_open = true;
    return startScan();
}

void WindowedSource::close() {
    const bool hadRows = m_shown > 0 || m_current >= 0;
    resetOrder();
    m_open = false;
    if (hadRows) {
        emit rowsReset();
        emit currentRowChanged(-1);
    }
}

void WindowedSource::resetOrder() {
    m_slice->stop();
    m_scan.reset();
    m_keys.clear();
    m_samples.clear();
    m_gapScan.reset();
    m_tailFrom = QVariant();
    m_headLast = QVariant();
    m_headRows = 0;
    m_gapKeys.clear();
    m_gapSamples.clear();
    m_tailRead = false;
    m_pending.clear();
    m_pendingValues.clear();
    m_joined = false;
    m_ranks = Ranks();
    m_placeQuery.reset();
    m_namesOrder.clear();
    m_walk = NameWalk();
    m_gapWalk = NameWalk();
    m_gapRanks = Ranks();
    m_headPlaces = 0;
    m_lostChecked = false;
    m_countBounds.clear();
    m_countSlice = -1;
    m_counted = 0;
    m_lostQuery.reset();
    m_lostKeys.clear();
    m_seeking = false;
    m_answered = false;
    m_seekKey = QVariant();
    m_blockQuery.reset();
    dropBlocks();
    m_complete = false;
    m_blankEnd = -1;
    m_blankMixed = false;
    m_lastValue = QVariant();
    m_lastError.clear();
    m_failAnnounced = false;
    m_shown = 0;
    m_current = -1;
}

bool WindowedSource::sortBy(const QString& field) {
    const int f = fieldIndex(field);
    if (f < 0 || m_spec.fields.at(f).neverRead) return false;
    m_sortField = m_spec.fields.at(f).name;
    if (!m_open) return true;
    const QString keep = m_sortField;
    close();
    m_sortField = keep;
    m_open = true;
    startScan();
    return true;
}

bool WindowedSource::serverOrders(const QString& collatedColumn) const {
    if (collatedColumn.isEmpty()) return true;
    // A column's collation does not change under a running program: asked once per database, not
    // at every title click (four round trips to a server far away).
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    static QHash<QString, bool> known;
    const QString knownKey = db.databaseName() + QLatin1Char('|') + collatedColumn;
    if (const auto it = known.constFind(knownKey); it != known.constEnd()) return *it;
    const QString table = collatedColumn.section(QLatin1Char('.'), 0, 0);
    const QString column = collatedColumn.section(QLatin1Char('.'), 1);
    core::ReadQuery q(db);
    q.prepare(QStringLiteral("SELECT TRIM(C.RDB$COLLATION_NAME) FROM RDB$RELATION_FIELDS RF "
                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                             "JOIN RDB$COLLATIONS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                             "AND C.RDB$COLLATION_ID = COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
                             "WHERE RF.RDB$RELATION_NAME = ? AND RF.RDB$FIELD_NAME = ?"));
    q.addBindValue(table);
    q.addBindValue(column);
    if (!q.exec()) return false; // asked again next time
    const bool orders = q.next() && q.value(0).toString() == QLatin1String("WIN_PTBR");
    known.insert(knownKey, orders);
    return orders;
}

bool WindowedSource::startScan() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // A connection found lost is opened again before the list is read anew (every statement of the
    // old one went with it).
    if (!core::ensureConnection(db)) {
        m_lastError = core::lostConnectionMessage();
        return false;
    }
    if (!db.isOpen()) {
        fail(QStringLiteral("A conexão com o banco de dados não está aberta."));
        return false;
    }
    m_elapsed.start();
    m_sincePublish.start();
    m_orderHere = false;
    const int f = sortFieldIndex();
    if (f >= 0 && !m_spec.fields.at(f).namesTable.isEmpty()) {
        m_joined = true;
        if (!startJoined(m_spec.fields.at(f))) return false;
        publish(true);
        if (!m_complete) m_slice->start();
        return true;
    }
    const QString sql = scanStatement(&m_orderHere);
    m_scan = std::make_unique<core::ReadQuery>(db, core::ReadQuery::Consistency::Snapshot);
    m_scan->setForwardOnly(true);
    if (!m_scan->prepare(sql)) {
        const QString text = m_scan->lastError().text();
        m_scan.reset();
        fail(text);
        return false;
    }
    bindParameters(*m_scan, sql);
    if (!m_scan->exec()) {
        const QString text = m_scan->lastError().text();
        m_scan.reset();
        fail(text);
        return false;
    }
    // The first rows at once (a stored column's order shows them before the rest is read).
    if (!scanSlice(4 * kBlockRows, kSliceMs)) return false;
    publish(true);
    if (!m_complete) m_slice->start();
    return true;
}

// The statement that reads the keys of the current order (not a joined name's): in the key's or
// the default order, or a stored column's through its (column, key) index; orderHere says when
// the column's rows come unordered, to be ordered here.
//
// fromKey: only the rows whose value is not below :P_SEEK_FROM (the tail of a search far ahead).
QString WindowedSource::scanStatement(bool* orderHere, bool fromKey) const {
    const int f = sortFieldIndex();
    const QString keys = joined(m_spec.keyExprs, QStringLiteral(", "));
    QStringList terms;
    if (!m_spec.condition.isEmpty()) terms << QLatin1Char('(') + m_spec.condition + QLatin1Char(')');
    if (fromKey && f >= 0) terms << m_spec.fields.at(f).expr + QStringLiteral(" >= :P_SEEK_FROM");
    const QString where =
        terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    *orderHere = false;
    if (f < 0) {
        const QString order =
            m_spec.defaultOrder.isEmpty() ? keys : joined(m_spec.defaultOrder, QStringLiteral(", "));
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4").arg(keys, m_spec.baseFrom, where, order);
    }
    const WindowedField& field = m_spec.fields.at(f);
    if (!serverOrders(field.collatedColumn)) {
        *orderHere = true;
        return QStringLiteral("SELECT %1, %2 FROM %3%4").arg(field.expr, keys, m_spec.baseFrom, where);
    }
    // The (column, key) index hands the rows over in order; a column that is part of the key is
    // not named twice, so the order is the index's own.
    QStringList order{field.expr};
    for (const QString& k : m_spec.keyExprs)
        if (k.compare(field.expr, Qt::CaseInsensitive) != 0) order << k;
    return QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %5")
        .arg(field.expr, keys, m_spec.baseFrom, where, order.join(QStringLiteral(", ")));
}

// The statement that reads a block's rows by their whole keys (a shorter block repeats its last
// key): the shown columns, then the key.
QString WindowedSource::blockStatement() const {
    QStringList columns;
    for (const WindowedField& f : m_spec.fields)
        if (!f.neverRead) columns << f.expr;
    columns << m_spec.keyExprs;
    const int parts = int(m_spec.keyExprs.size());
    QStringList match;
    for (int i = 0; i < kBlockRows; ++i) {
        QStringList one;
        for (const QString& k : m_spec.keyExprs)
            one << k + QStringLiteral(" = ?");
        match << (parts == 1 ? one.first() : QStringLiteral("(%1)").arg(one.join(QStringLiteral(" AND "))));
    }
    const QString where =
        parts == 1 ? QStringLiteral("%1 IN (%2)")
                         .arg(m_spec.keyExprs.first(),
                              QStringList(kBlockRows, QStringLiteral("?")).join(QStringLiteral(", ")))
                   : match.join(QStringLiteral(" OR "));
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
        .arg(joined(columns, QStringLiteral(", ")), m_spec.blockFrom, where);
}

QStringList WindowedSource::firstScreenStatements() const {
    const int f = sortFieldIndex();
    if (f >= 0 && !m_spec.fields.at(f).namesTable.isEmpty()) return {blockStatement()};
    bool orderHere = false;
    return {scanStatement(&orderHere), blockStatement()};
}

std::string WindowedSource::keyOf(const core::ReadQuery& q, int firstKeyColumn) const {
    std::string key;
    for (int i = 0; i < m_spec.keyExprs.size(); ++i) {
        if (i) key += kKeySeparator;
        key += q.value(firstKeyColumn + i).toString().toStdString();
    }
    return key;
}

bool WindowedSource::scanSlice(int maxRows, int maxMs) {
    if (!m_scan) return true;
    QElapsedTimer clock;
    clock.start();
    const int f = sortFieldIndex();
    const FieldType type = fieldType(f);
    const int keyColumn = f < 0 ? 0 : 1;
    for (int n = 0; n < maxRows; ++n) {
        if ((n & 255) == 255 && clock.elapsed() >= maxMs) break;
        if (!m_scan->next()) {
            if (m_scan->lastError().isValid()) {
                const QString text = m_scan->lastError().text();
                m_scan.reset();
                fail(text);
                return false;
            }
            if (m_gapScan) {
                // The tail is read; the order is whole once the gap is.
                m_scan.reset();
                m_tailRead = true;
                break;
            }
            finishScan();
            return true;
        }
        if (f < 0) {
            m_keys.push_back(keyOf(*m_scan, 0));
            continue;
        }
        const QVariant value = core::valueFromDatabase(m_scan->value(0), type);
        if (m_orderHere) {
            m_pending.push_back({int(m_pendingValues.size()), keyOf(*m_scan, keyColumn)});
            m_pendingValues.push_back(value);
            continue;
        }
        // Blank values lead the order: the server puts nulls before empty texts, the program holds
        // them equal, so the leading blank rows are put in key order once the first value comes.
        if (m_blankEnd < 0) {
            if (!core::isBlank(value)) {
                m_blankEnd = int(m_keys.size());
                if (m_blankMixed) putBlanksInKeyOrder();
            } else if (!value.isNull() || !m_scan->value(0).isNull()) {
                m_blankMixed = true;
            }
        }
        if (m_samples.empty() || m_keys.size() - m_samples.back().row >= size_t(kBlockRows))
            m_samples.push_back({m_keys.size(), value});
        m_keys.push_back(keyOf(*m_scan, keyColumn));
        m_lastValue = value;
    }
    publish(false);
    emit progress(rowsRead());
    return true;
}

void WindowedSource::finishScan() {
    m_scan.reset();
    const int f = sortFieldIndex();
    if (m_orderHere) {
        const FieldType type = fieldType(f);
        std::sort(m_pending.begin(), m_pending.end(), [&](const Pending& a, const Pending& b) {
            const int c = core::compareValues(m_pendingValues[a.rank], m_pendingValues[b.rank], type);
            return c != 0 ? c < 0 : a.key < b.key;
        });
        m_keys.reserve(m_pending.size());
        for (size_t i = 0; i < m_pending.size(); ++i) {
            if (i % kBlockRows == 0) m_samples.push_back({i, m_pendingValues[m_pending[i].rank]});
            m_keys.push_back(m_pending[i].key);
        }
        m_pending.clear();
        m_pending.shrink_to_fit();
        m_pendingValues.clear();
        m_pendingValues.shrink_to_fit();
    } else if (f >= 0 && m_blankEnd < 0 && m_blankMixed) {
        putBlanksInKeyOrder();
    }
    m_complete = true;
    publish(true);
    emit completed();
}

void WindowedSource::putBlanksInKeyOrder() {
    const size_t end = m_blankEnd < 0 ? m_keys.size() : size_t(m_blankEnd);
    m_keys.sort(0, end);
    if (m_shown == 0) return;
    // Some of these rows were shown already in the server's order: the grid reads them again.
    m_blocks.clear();
    emit rowsReset();
    emit currentRowChanged(m_current);
}

void WindowedSource::publish(bool force) {
    // An order built here is shown when it is whole; the server's order as it comes.
    const int shown = !m_complete && m_orderHere ? 0 : int(m_keys.size());
    if (shown != m_shown && (force || m_sincePublish.elapsed() >= kPublishMs)) {
        m_sincePublish.start();
        // The last block may have been read when it had fewer rows.
        if (m_shown > 0) m_blocks.remove((m_shown - 1) / kBlockRows);
        m_shown = shown;
        if (m_current < 0 && m_shown > 0) m_current = 0;
        if (m_seeking && m_shown > 0) m_current = seekingRow();
        emit rowsReset();
        emit currentRowChanged(m_current);
        return;
    }
    // A search waiting for its rows stands on the nearest row read so far.
    if (m_seeking && m_shown > 0) moveTo(seekingRow());
}

// The nearest row read to a search waiting for its rows: the last one, or the tail's first when
// the key lies in the gap before it.
int WindowedSource::seekingRow() const {
    if (inGap() && !readsTail()) return int(std::min(m_headRows, size_t(m_shown - 1)));
    return m_shown - 1;
}

bool WindowedSource::waitForComplete() {
    m_slice->stop();
    while (reading() && !m_complete) {
        if (!advance(INT_MAX, INT_MAX)) {
            m_seeking = false;
            return false;
        }
    }
    if (m_seeking && settleSeek() != LocateResult::Pending) m_seeking = false;
    return m_complete;
}

bool WindowedSource::advance(int maxRows, int maxMs) {
    // The gap first, unless a search waits for rows of the tail.
    if (m_joined) {
        if (m_gapWalk.query && (!m_walk.query || !readsTail())) return gapNames(maxMs);
        return readPlaces(maxMs);
    }
    if (m_gapScan && (!m_scan || !readsTail())) return gapSlice(maxRows, maxMs);
    return scanSlice(maxRows, maxMs);
}

// --- a search far ahead ----------------------------------------------------------------------

// A search waits for rows the tail reads (its key not below the tail's first value).
bool WindowedSource::readsTail() const {
    if (!m_seeking || !inGap()) return false;
    return core::compareValues(m_seekKey, m_tailFrom, fieldType(sortFieldIndex())) >= 0;
}

// A key far past the rows read of a column's order: its rows are read first, by a second scan of
// the rows from the key on, and shown after the rows read; the first scan reads on the rows
// between. A key further on than a tail read so far (the next keystroke of a number) starts a
// tail of its own in place of that one, whose rows the first scan then reads as part of the gap.
// False (nothing changed) where it does not apply or the key is past every row.
bool WindowedSource::startTail(const QVariant& key) {
    if (m_joined) return startNamesTail(key);
    const int f = sortFieldIndex();
    if (f < 0 || m_orderHere || !m_scan || m_blankEnd < 0 || core::isBlank(key)) return false;
    const FieldType type = fieldType(f);
    if (core::compareValues(m_lastValue, key, type) >= 0) return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    bool orderHere = false;
    const QString sql = scanStatement(&orderHere, true);
    auto tail = std::make_unique<core::ReadQuery>(db, core::ReadQuery::Consistency::Snapshot);
    if (!tail->prepare(sql)) {
        fail(tail->lastError().text());
        return false;
    }
    tail->bindValue(QStringLiteral(":P_SEEK_FROM"), key);
    if (!bindAndExec(*tail, sql)) return false;
    // No row from the key on: the answer is the last row, which the reading reaches as it is.
    if (!tail->next()) {
        if (tail->lastError().isValid()) fail(tail->lastError().text());
        return false;
    }
    const bool replaced = bool(m_gapScan);
    if (replaced) {
        m_keys.truncate(m_headRows);
        while (!m_samples.empty() && m_samples.back().row >= m_headRows)
            m_samples.pop_back();
        m_tailRead = false;
    } else {
        m_gapScan = std::move(m_scan);
        m_headRows = m_keys.size();
        m_headLast = m_lastValue;
    }
    m_scan = std::move(tail);
    m_tailFrom = key;
    const QVariant value = core::valueFromDatabase(m_scan->value(0), type);
    m_samples.push_back({m_keys.size(), value});
    m_keys.push_back(keyOf(*m_scan, 1));
    m_lastValue = value;
    if (replaced) showNewTail();
    if (!scanSlice(4 * kBlockRows - 1, kSliceMs)) {
        // Told; the reading stops there.
        m_gapScan.reset();
    }
    return true;
}

// A tail in place of another: other rows stand after the head now, and the grid reads them anew.
void WindowedSource::showNewTail() {
    dropBlocks();
    m_shown = int(m_keys.size());
    m_current = std::min(m_current, m_shown - 1);
    emit rowsReset();
    emit currentRowChanged(m_current);
}

// Reads on the rows of the gap; at its end puts them in their place.
bool WindowedSource::gapSlice(int maxRows, int maxMs) {
    QElapsedTimer clock;
    clock.start();
    const int f = sortFieldIndex();
    const FieldType type = fieldType(f);
    for (int n = 0; n < maxRows; ++n) {
        if ((n & 255) == 255 && clock.elapsed() >= maxMs) break;
        if (!m_gapScan->next()) {
            if (m_gapScan->lastError().isValid()) {
                const QString text = m_gapScan->lastError().text();
                m_gapScan.reset();
                m_scan.reset();
                fail(text);
                return false;
            }
            spliceGap();
            return true;
        }
        const QVariant value = core::valueFromDatabase(m_gapScan->value(0), type);
        // The tail's rows from here on, read there already.
        if (core::compareValues(value, m_tailFrom, type) >= 0) {
            spliceGap();
            return true;
        }
        if (m_gapKeys.size() % kBlockRows == 0) m_gapSamples.push_back(value);
        m_gapKeys.push_back(keyOf(*m_gapScan, 1));
    }
    emit progress(rowsRead());
    return true;
}

void WindowedSource::spliceGap() {
    m_gapScan.reset();
    const size_t head = m_headRows;
    const size_t gap = m_gapKeys.size();
    std::vector<Sample> samples;
    samples.reserve(m_samples.size() + m_gapSamples.size());
    size_t s = 0;
    for (; s < m_samples.size() && m_samples[s].row < head; ++s)
        samples.push_back(m_samples[s]);
    for (size_t g = 0; g < m_gapSamples.size(); ++g)
        samples.push_back({head + g * kBlockRows, m_gapSamples[g]});
    for (; s < m_samples.size(); ++s)
        samples.push_back({m_samples[s].row + gap, m_samples[s].value});
    m_samples = std::move(samples);
    m_gapSamples = std::vector<QVariant>();
    m_headLast = QVariant();
    insertGapRows();
    if (m_tailRead) {
        m_tailRead = false;
        finishScan();
    } else {
        publish(true);
    }
}

// The gap's rows go between the head's and the tail's; the current row stays on its record.
void WindowedSource::insertGapRows() {
    const size_t head = m_headRows;
    const size_t gap = m_gapKeys.size();
    KeyList keys;
    keys.reserve(m_keys.size() + gap);
    for (size_t i = 0; i < head; ++i)
        keys.push_back(m_keys.at(i));
    for (size_t i = 0; i < gap; ++i)
        keys.push_back(m_gapKeys.at(i));
    for (size_t i = head; i < m_keys.size(); ++i)
        keys.push_back(m_keys.at(i));
    m_keys = std::move(keys);
    m_gapKeys = KeyList();
    m_headRows = 0;
    m_tailFrom = QVariant();
    if (m_current >= 0 && size_t(m_current) >= head) m_current += int(gap);
    if (gap > 0) {
        dropBlocks();
        m_shown = int(m_keys.size());
        emit rowsReset();
        emit currentRowChanged(m_current);
    }
}

void WindowedSource::bindParameters(core::ReadQuery& q, const QString& sql) const {
    // Only the parameters the statement names: the driver refuses a value it has no place for.
    for (const auto& p : std::as_const(m_params)) {
        const QString mark = QLatin1Char(':') + p.first;
        if (sql.contains(mark, Qt::CaseInsensitive)) q.bindValue(mark, p.second);
    }
}

bool WindowedSource::bindAndExec(core::ReadQuery& q, const QString& sql) const {
    bindParameters(q, sql);
    if (q.exec()) return true;
    fail(q.lastError().text());
    return false;
}

bool WindowedSource::prepareAndExec(core::ReadQuery& q, const QString& sql) const {
    if (q.prepare(sql)) return bindAndExec(q, sql);
    fail(q.lastError().text());
    return false;
}

// --- a joined name's order -------------------------------------------------------------------

bool WindowedSource::startJoined(const WindowedField& field) {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const int parts = int(field.linkExprs.size());
    const QString keys = joined(field.namesKeys, QStringLiteral(", "));
    m_ranks = Ranks();
    std::vector<std::string> blankLinks;
    // How the server orders the names in the program's order, if it can: through an index on
    // the names' column with the Brazilian collation, or on an expression that gives it.
    QString order;
    if (!m_rankedHere.contains(field.name)) {
        if (!field.namesOrder.isEmpty()) {
            order = field.namesOrder;
        } else if (!field.collatedColumn.isEmpty() && serverOrders(field.collatedColumn)) {
            QStringList terms{QStringLiteral("N_.") + field.namesColumn};
            for (const QString& k : field.namesKeys)
                terms << QStringLiteral("N_.") + k;
            order = terms.join(QStringLiteral(", "));
        }
    }
    std::vector<std::string> frontRows;
    m_namesOrder = order;
    if (!order.isEmpty()) {
        const QString sql = namesStatement(field, false);
        m_walk.query = std::make_unique<core::ReadQuery>(db, core::ReadQuery::Consistency::Snapshot);
        m_walk.query->setForwardOnly(true);
        bool started = m_walk.query->prepare(sql);
        if (started) {
            bindParameters(*m_walk.query, sql);
            started = m_walk.query->exec();
        }
        if (!started) {
            // A database that cannot order them so (a names column of another character set):
            // they are ranked here.
            m_walk.query.reset();
            m_rankedHere << field.name;
            order.clear();
            m_namesOrder.clear();
        }
    }
    if (!order.isEmpty()) {
        // The rows of the blank names come first (nulls, then empty texts), then the places are
        // made as the names arrive: the first screens need only the first names.
        m_ranks.open = true;
        while (m_ranks.open && m_ranks.count() == 1) {
            const NamesRead read = readNames(m_walk, m_ranks, m_keys, kFirstNameRows, &frontRows);
            if (read == NamesRead::Failed) return false;
            if (read == NamesRead::Restarted) return true;
        }
    } else {
        // The names with their keys, ranked here.
        const BusyCursor busy;
        core::ReadQuery table(db, core::ReadQuery::Consistency::Snapshot);
        if (!table.exec(
                QStringLiteral("SELECT %1, %2 FROM %3").arg(keys, field.namesColumn, field.namesTable))) {
            fail(table.lastError().text());
            return false;
        }
        std::vector<std::string> links;
        std::vector<QString> names;
        while (table.next()) {
            links.push_back(linkOf(table, parts));
            names.push_back(table.value(parts).toString());
        }
        if (table.lastError().isValid()) {
            fail(table.lastError().text());
            return false;
        }
        table.finish();
        emit progress(0);
        // Every distinct name gets its place once (equal names one place, blanks place 0): the
        // rows are then read place after place.
        std::vector<int> byName;
        byName.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            if (!core::isBlank(names[i]))
                byName.push_back(int(i));
            else
                blankLinks.push_back(links[i]);
        }
        std::sort(byName.begin(), byName.end(),
                  [&](int a, int b) { return core::compareText(names[a], names[b]) < 0; });
        m_ranks.links.reserve(byName.size());
        const QString* previous = nullptr;
        for (int i : byName) {
            m_ranks.add(names[i], std::move(links[i]),
                        previous && core::compareText(*previous, names[i]) == 0);
            previous = &names[i];
        }
    }

    // Place 0 first: no link, a link to a blank name, a link that finds no name. The first two
    // come through the (link, key) index: the rows whose link is null, and the rows of the blank
    // names' links, read like any place (handed over at the front of the server's order, or read
    // by their links when the names are ranked here). The third is a fault of the data that would
    // cost a lookup of the name of every row, so it is sought only when the order is whole and its
    // rows do not add up to the listed table's (readLostRows).
    // The condition after the links: written first, the server's optimizer leaves the (link, key)
    // index aside for a condition with an OR and scans the whole table.
    const QString where =
        m_spec.condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(m_spec.condition);
    const QString keyList = joined(m_spec.keyExprs, QStringLiteral(", "));

    if (order.isEmpty()) {
        // The statement that reads the rows of a batch of links through the (link, key) index.
        const int perStatement = kLinkValues / parts;
        QString linkMatch;
        if (parts == 1) {
            QStringList marks;
            for (int i = 0; i < perStatement; ++i)
                marks << QStringLiteral(":L%1_0").arg(i);
            linkMatch =
                QStringLiteral("%1 IN (%2)").arg(field.linkExprs.first(), marks.join(QStringLiteral(", ")));
        } else {
            QStringList match;
            for (int i = 0; i < perStatement; ++i) {
                QStringList one;
                for (int p = 0; p < parts; ++p)
                    one << QStringLiteral("%1 = :L%2_%3").arg(field.linkExprs.at(p)).arg(i).arg(p);
                match << QStringLiteral("(%1)").arg(one.join(QStringLiteral(" AND ")));
            }
            linkMatch = match.join(QStringLiteral(" OR "));
        }
        const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE (%5)%4")
                                .arg(joined(field.linkExprs, QStringLiteral(", ")), keyList, m_spec.baseFrom,
                                     where, linkMatch);
        m_placeQuery = std::make_unique<core::ReadQuery>(db);
        m_placeQuery->prepare(sql);
        bindParameters(*m_placeQuery, sql);
    }

    std::vector<std::string> zero;
    {
        // A null in the leading link column is a seek in the index; a null further on finds no
        // name and is left to the count at the end.
        const QString nullSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IS NULL%4")
                                    .arg(keyList, m_spec.baseFrom, field.linkExprs.first(), where);
        core::ReadQuery q(db);
        if (!prepareAndExec(q, nullSql)) return false;
        while (q.next())
            zero.push_back(keyOf(q, 0));
        if (q.lastError().isValid()) {
            fail(q.lastError().text());
            return false;
        }
    }
    if (!blankLinks.empty()) {
        std::unordered_map<std::string, int> placeOf;
        for (const std::string& l : blankLinks)
            placeOf.emplace(l, 0);
        std::vector<std::pair<int, std::string>> rows;
        if (!readLinkRows(blankLinks, 0, blankLinks.size(), placeOf, rows)) return false;
        for (auto& row : rows)
            zero.push_back(std::move(row.second));
    }
    for (std::string& k : frontRows)
        zero.push_back(std::move(k));
    std::sort(zero.begin(), zero.end());
    zero.erase(std::unique(zero.begin(), zero.end()), zero.end());
    emit progress(int(zero.size()));
    m_ranks.firstRow[0] = 0;
    for (const std::string& k : zero)
        m_keys.push_back(k);

    // The first screen at once; the rest in the background.
    while (m_joined && !m_complete && m_keys.size() < size_t(kBlockRows))
        if (!readPlaces(0)) return false;
    return true;
}

// The statement that hands the names over in order with their rows: each name, as the server
// walks the names' index, joined to its rows through the listed table's (link, key) index. The
// outer join keeps that walk first, so no sort runs before the first row; the list's condition
// goes in the join, after the link (see startJoined).
//
// fromKey: only the names not below :P_SEEK_FROM (the tail of a search far ahead), the walk
// starting there in the same index.
QString WindowedSource::namesStatement(const WindowedField& field, bool fromKey) const {
    QStringList nameKeys, match;
    for (int p = 0; p < field.linkExprs.size(); ++p) {
        nameKeys << QStringLiteral("N_.") + field.namesKeys.at(p);
        match << QStringLiteral("%1 = N_.%2").arg(field.linkExprs.at(p), field.namesKeys.at(p));
    }
    const QString condition =
        m_spec.condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(m_spec.condition);
    QString where = m_spec.keyExprs.first() + QStringLiteral(" IS NOT NULL");
    if (fromKey) {
        const QString name =
            field.namesOrder.isEmpty() ? QStringLiteral("N_.") + field.namesColumn : field.namesOrder;
        where += QStringLiteral(" AND %1 >= :P_SEEK_FROM").arg(name);
    }
    return QStringLiteral("SELECT %1, N_.%2, %3 FROM %4 N_ LEFT JOIN %5 ON %6%7 WHERE %8 ORDER BY %9")
        .arg(nameKeys.join(QStringLiteral(", ")), field.namesColumn,
             joined(m_spec.keyExprs, QStringLiteral(", ")), field.namesTable, m_spec.baseFrom,
             match.join(QStringLiteral(" AND ")), condition, where, m_namesOrder);
}

// Reads up to maxRows more rows of the names the server hands over in order, each with one row of
// the list (a name without rows does not come): a new place, or one more row of the last place.
// A place's rows go to the order, in key order, when the next place begins. The blank names lead
// the server's order (nulls, then empty texts); their rows go to frontRows while no other name has
// come, and the reading stops at the first other name, whose rows come after place 0's. A name
// out of the program's order (the server's collation and the program's rule parting somewhere)
// starts the order again, its names ranked here. A walk given stopAt ends at the first name not
// below it, as it would at the last.
WindowedSource::NamesRead WindowedSource::readNames(NameWalk& w, Ranks& r, KeyList& keys, int maxRows,
                                                    std::vector<std::string>* frontRows,
                                                    const QElapsedTimer* clock, int maxMs,
                                                    const QString* stopAt) {
    // A walk a failure ended reads no more (the failure has been told).
    if (!w.query) return NamesRead::Failed;
    core::ReadQuery& q = *w.query;
    const int parts = int(m_spec.fields.at(sortFieldIndex()).linkExprs.size());
    for (int n = 0; n < maxRows; ++n) {
        // A fetch from the server is a round trip: after one has used the time up, the rest
        // waits for the next turn.
        if (clock && n > 0 && clock->elapsed() >= maxMs) break;
        if (frontRows && r.count() > 1) break;
        const bool more = q.next();
        if (!more && q.lastError().isValid()) {
            fail(q.lastError().text());
            w.query.reset();
            return NamesRead::Failed;
        }
        const QString name = more ? q.value(parts).toString() : QString();
        if (!more || (stopAt && core::compareText(name, *stopAt) >= 0)) {
            w.query.reset();
            closePlace(w, r, keys);
            r.open = false;
            return NamesRead::Read;
        }
        const bool blank = core::isBlank(name);
        const int order = blank || r.count() == 1 ? -1 : core::compareText(w.lastName, name);
        if ((blank && (r.count() > 1 || !frontRows)) || order > 0) {
            rankHere();
            return NamesRead::Restarted;
        }
        if (blank) {
            frontRows->push_back(keyOf(q, parts + 1));
            continue;
        }
        // A name's rows come one after another: its link is new at its first row.
        std::string link = linkOf(q, parts);
        if (order != 0 || link != w.lastLink) {
            if (order != 0) closePlace(w, r, keys);
            r.add(name, link, order == 0);
            w.lastLink = std::move(link);
        }
        w.placeRows.push_back(keyOf(q, parts + 1));
        w.lastName = name;
    }
    return NamesRead::Read;
}

// The last place's rows, all read, join the order in key order.
void WindowedSource::closePlace(NameWalk& w, Ranks& r, KeyList& keys) {
    const int p = r.count() - 1;
    if (p < 1 || r.next > p) return;
    std::sort(w.placeRows.begin(), w.placeRows.end());
    r.firstRow[p] = int(keys.size());
    for (const std::string& k : w.placeRows)
        keys.push_back(k);
    w.placeRows.clear();
    r.next = p + 1;
}

// --- a joined name far ahead -------------------------------------------------------------------

// A key past the names read, where the server hands them over in order: the names from the key on
// are walked by a second statement, their places shown after the places read, while the first
// walk reads on the names between into places of their own (the head's last place, whose rows may
// go on, the first of them). A key further on than that walk has read starts a walk of its own in
// place of it, as a stored column's does. False (nothing changed) where it does not apply.
bool WindowedSource::startNamesTail(const QVariant& key) {
    Ranks& r = m_ranks;
    if (!m_walk.query || m_lostChecked || core::isBlank(key) || r.count() < 2) return false;
    const QString text = key.toString();
    if (core::compareText(m_walk.lastName, text) >= 0) return false;
    const bool replaced = bool(m_gapWalk.query);
    // The head's last place is still open (its rows go to the order when the next one comes).
    if (!replaced && r.next != r.count() - 1) return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QString sql = namesStatement(m_spec.fields.at(sortFieldIndex()), true);
    auto tail = std::make_unique<core::ReadQuery>(db, core::ReadQuery::Consistency::Snapshot);
    tail->setForwardOnly(true);
    // A statement the server refuses (a key longer than the names' column) leaves the search to
    // the reading, as before.
    if (!tail->prepare(sql)) return false;
    bindParameters(*tail, sql);
    tail->bindValue(QStringLiteral(":P_SEEK_FROM"), text);
    if (!tail->exec()) return false;
    if (replaced) {
        r.truncate(m_headPlaces);
        m_keys.truncate(m_headRows);
    } else {
        const int open = r.count() - 1;
        m_gapRanks = Ranks();
        const QString name = r.name(open);
        for (quint32 l = r.firstLink[open]; l < r.firstLink[open + 1]; ++l)
            m_gapRanks.add(name, r.links[l], l > r.firstLink[open]);
        m_gapRanks.open = true;
        m_gapWalk = std::move(m_walk);
        r.truncate(open);
        m_headPlaces = open;
        m_headRows = m_keys.size();
    }
    m_walk = NameWalk();
    m_walk.query = std::move(tail);
    m_walk.lastName = r.name(r.count() - 1);
    r.open = true;
    m_tailFrom = text;
    if (replaced) showNewTail();
    // The first names from the key on, so that the search's place is read whole at once.
    QElapsedTimer clock;
    clock.start();
    while (m_walk.query && r.next <= m_headPlaces && clock.elapsed() < kSliceMs) {
        const NamesRead read = readNames(m_walk, r, m_keys, kFirstNameRows, nullptr);
        if (read != NamesRead::Read) break;
    }
    return true;
}

// Reads on the names between the head and the tail; at their end puts them in their place.
bool WindowedSource::gapNames(int maxMs) {
    QElapsedTimer clock;
    clock.start();
    const QString tailFrom = m_tailFrom.toString();
    const NamesRead read = readNames(m_gapWalk, m_gapRanks, m_gapKeys, kNameRows, nullptr,
                                     maxMs > 0 ? &clock : nullptr, maxMs, &tailFrom);
    if (read == NamesRead::Failed) {
        m_walk.query.reset();
        return false;
    }
    if (read == NamesRead::Restarted) return true;
    if (!m_gapWalk.query) {
        const size_t head = m_headRows;
        const size_t gap = m_gapKeys.size();
        m_ranks.insert(m_headPlaces, std::move(m_gapRanks), head, gap);
        m_gapRanks = Ranks();
        m_headPlaces = 0;
        insertGapRows();
        publish(true);
    }
    emit progress(rowsRead());
    return true;
}

// The server's order of the names is not the program's: they are ranked here from now on, and the
// order is read again from its start (a search waiting for its rows goes on waiting).
void WindowedSource::rankHere() {
    const WindowedField& field = m_spec.fields.at(sortFieldIndex());
    m_rankedHere << field.name;
    const QString sortField = m_sortField;
    const bool seeking = m_seeking;
    const QVariant key = m_seekKey;
    resetOrder();
    m_sortField = sortField;
    m_seeking = seeking;
    m_seekKey = key;
    startScan();
    emit rowsReset();
    emit currentRowChanged(m_current);
}

// Reads the rows of the next places until maxMs have passed (at least one fetch or batch): with
// their names where the server hands them over in order, else a batch of links at a time.
bool WindowedSource::readPlaces(int maxMs) {
    QElapsedTimer clock;
    clock.start();
    const WindowedField& field = m_spec.fields.at(sortFieldIndex());
    const int parts = int(field.linkExprs.size());
    const int perStatement = kLinkValues / parts;
    while (!m_lostChecked) {
        Ranks& r = m_ranks;
        if (r.next >= r.ready()) {
            if (!r.open) break;
            // In a turn of the background reading, names stop at the turn's end like the rows.
            const NamesRead read =
                readNames(m_walk, m_ranks, m_keys, kNameRows, nullptr, maxMs > 0 ? &clock : nullptr, maxMs);
            if (read == NamesRead::Failed) return false;
            if (read == NamesRead::Restarted) return true;
            // A fetch of names is a round trip of its own: the turn may be used up by it.
            if (clock.elapsed() >= maxMs) break;
            continue;
        }
        // Whole places (a place of more links than one statement holds takes several), as many
        // links as should bring about kBatchRows rows, judged by the rows per link so far (a user
        // or a sector holds thousands of movements, an applicant a few processes).
        const int first = r.next;
        const quint32 linksRead = r.firstLink[first];
        const size_t rowsRead = m_keys.size() - size_t(r.firstRow[1] < 0 ? m_keys.size() : r.firstRow[1]);
        const int wanted = linksRead == 0 ? 1
                                          : int(std::clamp<qint64>(qint64(kBatchRows) * linksRead /
                                                                       qint64(std::max<size_t>(rowsRead, 1)),
                                                                   1, perStatement));
        int last = first + 1;
        while (last < r.ready() && int(r.firstLink[last + 1] - r.firstLink[first]) <= wanted)
            ++last;
        std::unordered_map<std::string, int> placeOf;
        for (int p = first; p < last; ++p)
            for (quint32 l = r.firstLink[p]; l < r.firstLink[p + 1]; ++l)
                placeOf.emplace(r.links[l], p);
        std::vector<std::pair<int, std::string>> rows;
        if (!readLinkRows(r.links, r.firstLink[first], r.firstLink[last], placeOf, rows)) return false;
        std::sort(rows.begin(), rows.end());
        size_t i = 0;
        for (int p = first; p < last; ++p) {
            r.firstRow[p] = int(m_keys.size());
            for (; i < rows.size() && rows[i].first == p; ++i)
                m_keys.push_back(rows[i].second);
        }
        r.next = last;
        if (clock.elapsed() >= maxMs) break;
    }
    Ranks& r = m_ranks;
    // The count that ends the order is a statement of its own: after a batch that used the
    // turn up, it waits for the next turn, so that the window answers in between.
    // (A call for one batch, maxMs 0, goes on to it as before.)
    const bool turnUsed = !m_lostChecked && maxMs > 0 && clock.elapsed() >= maxMs;
    if (r.next >= r.count() && !r.open && !turnUsed && !m_gapWalk.query) {
        if (!m_lostChecked) r.firstRow[r.count()] = int(m_keys.size());
        if (!readLostRows(int(std::max<qint64>(maxMs - clock.elapsed(), 0)))) return false;
        if (m_lostChecked && m_countSlice < 0 && !m_lostQuery) {
            m_complete = true;
            publish(true);
            // Rows whose link finds no name may have joined the front after a search was
            // answered: the answer is given again (a blank key's is the first row still).
            if (m_answered && !m_seeking) {
                m_seeking = true;
                settleSeek();
            }
            emit progress(int(m_keys.size()));
            emit completed();
            return true;
        }
    }
    publish(false);
    emit progress(int(m_keys.size()));
    return true;
}

// Reads the rows of links [begin, end) through the (link, key) index, each with the place
// placeOf gives its link.
bool WindowedSource::readLinkRows(const std::vector<std::string>& links, size_t begin, size_t end,
                                  const std::unordered_map<std::string, int>& placeOf,
                                  std::vector<std::pair<int, std::string>>& rows) {
    const WindowedField& field = m_spec.fields.at(sortFieldIndex());
    const int parts = int(field.linkExprs.size());
    const size_t perStatement = size_t(kLinkValues / parts);
    core::ReadQuery& q = *m_placeQuery;
    for (size_t at = begin; at < end; at += perStatement) {
        for (size_t i = 0; i < perStatement; ++i) {
            // The rest of the list is filled with a code no row holds: a repeated real link
            // would have the server walk that link's rows once per repetition.
            const size_t l = at + i;
            const QStringList values =
                l < end ? QString::fromStdString(links[l]).split(QLatin1Char(kKeySeparator)) : QStringList();
            for (int p = 0; p < parts; ++p)
                q.bindValue(QStringLiteral(":L%1_%2").arg(i).arg(p),
                            p < values.size() ? values.at(p) : QStringLiteral("\x01"));
        }
        if (!q.exec()) {
            fail(q.lastError().text());
            return false;
        }
        while (q.next()) {
            const auto it = placeOf.find(linkOf(q, parts));
            if (it != placeOf.end()) rows.emplace_back(it->second, keyOf(q, parts));
        }
        if (q.lastError().isValid()) {
            fail(q.lastError().text());
            return false;
        }
        q.finish();
    }
    return true;
}

// Once every place is read, one count tells whether some rows hold a link that finds no name (a
// code whose name was deleted, a null beyond the link's first column): only then is each row's
// name looked up, in slices like the rest of the reading, and those rows join place 0 in key
// order when the last is found.
// Where the count of a joined order's rows is cut: values of the first key column, from the keys
// read, so that each range holds about countRows rows and is counted through the key's index in
// one fetch short enough for a turn of the event loop. Codes of digits and capital letters only,
// whose order is the same byte by byte as on the server under any collation; with any other, the
// list is counted whole.
QStringList WindowedSource::countBounds() const {
    const size_t rows = m_keys.size();
    if (rows <= size_t(m_countRows)) return {};
    QStringList bounds;
    std::vector<std::string> picked;
    const size_t step = rows / (rows / size_t(m_countRows) + 1);
    // The keys of a joined order come by name, spread over the key's range: every step-th of
    // them cuts it in about equal parts.
    for (size_t i = step; i < rows; i += step) {
        const std::string_view key = m_keys.at(i);
        const std::string first(key.substr(0, key.find(kKeySeparator)));
        for (const char c : first)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return {};
        picked.push_back(first);
    }
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    for (const std::string& b : picked)
        bounds << QString::fromStdString(b);
    return bounds;
}

bool WindowedSource::readLostRows(int maxMs) {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QElapsedTimer turn;
    turn.start();
    if (!m_lostChecked) {
        m_lostChecked = true;
        m_countBounds = countBounds();
        m_countSlice = 0;
        m_counted = 0;
    }
    // The rows the condition keeps, counted range after range of the key, as many ranges a turn
    // as its time allows: a million rows counted in one statement held the window 180 ms.
    while (m_countSlice >= 0) {
        const QString first = m_spec.keyExprs.first();
        const int slice = m_countSlice;
        const int slices = int(m_countBounds.size()) + 1;
        QStringList where;
        if (!m_spec.condition.isEmpty()) where << QStringLiteral("(%1)").arg(m_spec.condition);
        if (slice > 0) where << first + QStringLiteral(" >= :P_COUNT_FROM");
        if (slice < slices - 1) where << first + QStringLiteral(" < :P_COUNT_TO");
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_spec.baseFrom) +
            (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        core::ReadQuery count(db);
        if (!count.prepare(sql)) {
            fail(count.lastError().text());
            return false;
        }
        bindParameters(count, sql);
        if (slice > 0) count.bindValue(QStringLiteral(":P_COUNT_FROM"), m_countBounds.at(slice - 1));
        if (slice < slices - 1) count.bindValue(QStringLiteral(":P_COUNT_TO"), m_countBounds.at(slice));
        if (!count.exec() || !count.next()) {
            fail(count.lastError().text());
            return false;
        }
        m_counted += count.value(0).toLongLong();
        count.finish();
        if (slice + 1 < slices) {
            m_countSlice = slice + 1;
            if (turn.elapsed() >= maxMs) return true;
            continue;
        }
        m_countSlice = -1;
        if (m_counted == qint64(m_keys.size())) return true;

        // Every row comes, marked whether its name is found: a condition that kept only the lost
        // ones would have the server look through thousands of rows for each, and a fetch could
        // not be cut into slices.
        const QString condition =
            m_spec.condition.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(m_spec.condition);
        const WindowedField& field = m_spec.fields.at(sortFieldIndex());
        QStringList match;
        for (int i = 0; i < field.linkExprs.size(); ++i)
            match << QStringLiteral("N_.%1 = %2").arg(field.namesKeys.at(i), field.linkExprs.at(i));
        const QString lost =
            QStringLiteral("SELECT %1, CASE WHEN EXISTS (SELECT 1 FROM %4 N_ WHERE %5 AND N_.%6 <> '') "
                           "THEN 1 ELSE 0 END FROM %2%3")
                .arg(joined(m_spec.keyExprs, QStringLiteral(", ")), m_spec.baseFrom, condition,
                     field.namesTable, match.join(QStringLiteral(" AND ")), field.namesColumn);
        m_lostQuery = std::make_unique<core::ReadQuery>(db, core::ReadQuery::Consistency::Snapshot);
        m_lostQuery->setForwardOnly(true);
        if (!prepareAndExec(*m_lostQuery, lost)) {
            m_lostQuery.reset();
            return false;
        }
    }
    if (!m_lostQuery) return true;
    QElapsedTimer clock;
    clock.start();
    const int named = int(m_spec.keyExprs.size());
    for (int n = 1;; ++n) {
        if (n % 1024 == 0 && clock.elapsed() >= maxMs) return true;
        if (!m_lostQuery->next()) break;
        if (m_lostQuery->value(named).toInt() == 0) m_lostKeys.push_back(keyOf(*m_lostQuery, 0));
    }
    if (m_lostQuery->lastError().isValid()) {
        fail(m_lostQuery->lastError().text());
        m_lostQuery.reset();
        return false;
    }
    m_lostQuery.reset();
    mergeLostRows();
    return true;
}

// The rows whose link finds no name take place 0 with the rows of no name, in key order; the
// current row stays on its record.
void WindowedSource::mergeLostRows() {
    std::vector<std::string>& zero = m_lostKeys;
    std::sort(zero.begin(), zero.end());
    Ranks& r = m_ranks;
    const size_t oldZero = r.count() > 1 ? size_t(r.firstRow[1]) : m_keys.size();
    const std::string current = m_current >= 0 && size_t(m_current) < m_keys.size()
                                    ? std::string(m_keys.at(size_t(m_current)))
                                    : std::string();
    KeyList keys;
    keys.reserve(zero.size() + m_keys.size() - oldZero);
    for (const std::string& k : zero)
        keys.push_back(k);
    for (size_t i = oldZero; i < m_keys.size(); ++i)
        keys.push_back(m_keys.at(i));
    const int delta = int(zero.size()) - int(oldZero);
    m_keys = std::move(keys);
    for (int p = 1; p <= r.count(); ++p)
        if (r.firstRow[p] >= 0) r.firstRow[p] += delta;
    if (m_current >= 0) {
        if (size_t(m_current) >= oldZero)
            m_current += delta;
        else
            m_current = int(std::lower_bound(zero.begin(), zero.end(), current) - zero.begin());
    }
    std::vector<std::string>().swap(m_lostKeys);
    dropBlocks();
}

void WindowedSource::fail(const QString& text) const {
    m_lastError = text;
    if (m_failAnnounced) return;
    m_failAnnounced = true;
    auto* self = const_cast<WindowedSource*>(this);
    // Announced from the event loop: a failure found while the grid paints must not open a
    // message box inside the paint.
    // A connection that is gone is told once, in Portuguese, for the whole program; the driver's
    // text would say nothing to the user.
    QMetaObject::invokeMethod(
        self,
        [self, text] {
            if (core::noteConnectionFailure(QSqlDatabase::database(self->m_connectionName, false))) return;
            emit self->failed(text);
        },
        Qt::QueuedConnection);
}

// --- blocks of rows --------------------------------------------------------------------------

void WindowedSource::dropBlocks() {
    m_blocks.clear();
}

const WindowedSource::Block* WindowedSource::block(int index) const {
    auto it = m_blocks.find(index);
    if (it != m_blocks.end()) {
        it->used = ++m_use;
        return &*it;
    }
    const int first = index * kBlockRows;
    const int last = std::min(first + kBlockRows, m_shown);
    if (first >= last) return nullptr;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        fail(QStringLiteral("A conexão com o banco de dados não está aberta."));
        return nullptr;
    }
    // Rows by their whole keys, every block through one statement prepared once: the server seeks
    // each row in the primary key.
    QList<int> columnOfField;
    int keyColumn = 0;
    for (const WindowedField& f : m_spec.fields) {
        columnOfField << (f.neverRead ? -1 : keyColumn);
        if (!f.neverRead) ++keyColumn;
    }
    const int parts = int(m_spec.keyExprs.size());
    if (!m_blockQuery) {
        m_blockQuery = std::make_unique<core::ReadQuery>(db);
        m_blockQuery->setForwardOnly(true);
        if (!m_blockQuery->prepare(blockStatement())) {
            fail(m_blockQuery->lastError().text());
            m_blockQuery.reset();
            return nullptr;
        }
    }
    core::ReadQuery& q = *m_blockQuery;
    QHash<QByteArray, int> rowOfKey;
    for (int i = 0; i < kBlockRows; ++i) {
        const int r = std::min(first + i, last - 1);
        const std::string_view key = m_keys.at(size_t(r));
        if (first + i < last) rowOfKey.insert(QByteArray(key.data(), qsizetype(key.size())), r - first);
        const QStringList values =
            QString::fromUtf8(key.data(), qsizetype(key.size())).split(QLatin1Char(kKeySeparator));
        for (int p = 0; p < parts; ++p)
            q.bindValue(i * parts + p, values.value(p));
    }
    if (!q.exec()) {
        fail(q.lastError().text());
        m_blockQuery.reset();
        return nullptr;
    }
    Block b;
    b.rows.assign(last - first, QVariantList());
    while (q.next()) {
        const auto at = rowOfKey.constFind(QByteArray::fromStdString(keyOf(q, keyColumn)));
        if (at == rowOfKey.cend()) continue;
        QVariantList values;
        values.reserve(m_spec.fields.size());
        for (int i = 0; i < m_spec.fields.size(); ++i) {
            const int c = columnOfField.at(i);
            values << (c < 0 ? QVariant() : core::valueFromDatabase(q.value(c), m_spec.fields.at(i).type));
        }
        b.rows[*at] = values;
    }
    if (q.lastError().isValid()) {
        fail(q.lastError().text());
        return nullptr;
    }
    // The statement goes back to the connection's kept ones: scrolling on reads the next blocks
    // through it, one round trip each.
    q.finish();
    if (m_blocks.size() >= kKeptBlocks) {
        auto oldest = m_blocks.begin();
        for (auto i = m_blocks.begin(); i != m_blocks.end(); ++i)
            if (i->used < oldest->used) oldest = i;
        m_blocks.erase(oldest);
    }
    b.used = ++m_use;
    return &*m_blocks.insert(index, std::move(b));
}

QVariant WindowedSource::valueAt(int row, int field) const {
    if (row < 0 || row >= m_shown || field < 0 || field >= m_spec.fields.size()) return {};
    const Block* b = block(row / kBlockRows);
    if (!b) return {};
    const QVariantList& values = b->rows.at(row % kBlockRows);
    return field < values.size() ? values.at(field) : QVariant();
}

void WindowedSource::setCurrentRow(int row) {
    // The user's own move ends a search still waiting for its rows, or answered.
    m_seeking = false;
    m_answered = false;
    moveTo(row);
}

void WindowedSource::moveTo(int row) {
    if (m_shown == 0)
        row = -1;
    else
        row = std::clamp(row, 0, m_shown - 1);
    if (row == m_current) return;
    m_current = row;
    emit currentRowChanged(m_current);
}

// --- nearest key -----------------------------------------------------------------------------

LocateResult WindowedSource::locateNearest(const QString& text) {
    const int f = sortFieldIndex();
    if (f < 0) return LocateResult::NoOrder;
    const QVariant key = core::keyFromText(text, fieldType(f));
    if (!key.isValid()) return LocateResult::Incompatible;
    m_seekKey = key;
    m_seeking = true;
    m_answered = false;
    // Most keys fall among the rows read, or near them: the reading goes on here a moment for
    // them. Further on, the search is left to the background reading, the current row following
    // the rows read, so that the next keystroke is not held up.
    QElapsedTimer clock;
    clock.start();
    m_slice->stop();
    for (;;) {
        const LocateResult result = settleSeek();
        if (result != LocateResult::Pending) {
            m_seeking = false;
            if (m_open && !m_complete && reading()) m_slice->start();
            return result;
        }
        const qint64 left = m_seekWaitMs - clock.elapsed();
        if (left <= 0) {
            // Far ahead: its rows are read first, the ones before them after.
            if (startTail(key)) {
                if (!reading() && !m_complete) {
                    m_seeking = false;
                    return m_shown == 0 ? LocateResult::Empty : LocateResult::PastEnd;
                }
                const LocateResult tail = settleSeek();
                if (tail != LocateResult::Pending) m_seeking = false;
                if (m_open && !m_complete && reading()) m_slice->start();
                return tail;
            }
            break;
        }
        if (!reading()) {
            // Nothing more is being read (a failure stopped it): the rows there are are the answer.
            m_seeking = false;
            return m_shown == 0 ? LocateResult::Empty : LocateResult::PastEnd;
        }
        if (!advance(kSliceRows, int(left))) {
            m_seeking = false;
            return m_shown == 0 ? LocateResult::Empty : LocateResult::PastEnd;
        }
    }
    publish(true);
    if (m_open && !m_complete && reading()) m_slice->start();
    return LocateResult::Pending;
}

// The answer of the search waiting for its rows, the current row moved to it, once the rows read
// hold it; LocateResult::Pending until then.
LocateResult WindowedSource::settleSeek() {
    const int f = sortFieldIndex();
    const FieldType type = fieldType(f);
    const QVariant& key = m_seekKey;
    if (m_joined) {
        // The first place whose name is not below the key (a blank key: the first row): its first
        // row, or the next row read after it when it has none.
        const Ranks& r = m_ranks;
        int place = 0;
        if (!core::isBlank(key)) {
            int lo = 1, hi = r.count();
            const QString text = key.toString();
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (core::compareText(r.name(mid), text) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            place = lo;
        }
        // A key between the head and the tail waits for the names between.
        if (m_gapWalk.query && place >= m_headPlaces && core::compareValues(key, m_tailFrom, type) < 0)
            return LocateResult::Pending;
        int row = int(m_keys.size());
        if (place < r.count()) {
            const bool read = r.next > place && r.firstRow[place] < int(m_keys.size());
            if (!m_complete && !read) return LocateResult::Pending;
            if (read) row = r.firstRow[place];
        } else if (!m_complete) {
            // Every name known so far is below the key: more may come, or the rows after them.
            return LocateResult::Pending;
        }
        m_seeking = false;
        m_answered = true;
        publish(true);
        if (m_shown == 0) return LocateResult::Empty;
        if (row >= m_shown) {
            moveTo(m_shown - 1);
            return LocateResult::PastEnd;
        }
        moveTo(row);
        return LocateResult::Found;
    }
    // An ordered scan answers once it has read past the key; an order built here once it is whole.
    // With a gap being read: a key the head holds is answered, one of the gap waits for it, one
    // of the tail for the tail's reading.
    if (!m_complete) {
        if (m_orderHere || m_blankEnd < 0) return LocateResult::Pending;
        const bool inHead = m_gapScan && core::compareValues(m_headLast, key, type) >= 0;
        if (!inHead) {
            if (m_gapScan && core::compareValues(key, m_tailFrom, type) < 0) return LocateResult::Pending;
            if (!m_tailRead && core::compareValues(m_lastValue, key, type) < 0) return LocateResult::Pending;
        }
    }
    m_seeking = false;
    m_answered = true;
    publish(true);
    if (m_shown == 0) return LocateResult::Empty;
    // The first sample not below the key; the answer lies between the sample before it and it.
    const auto end = std::partition_point(m_samples.cbegin(), m_samples.cend(),
                                          [&](const Sample& s) { return s.row < size_t(m_shown); });
    const auto it = std::partition_point(m_samples.cbegin(), end, [&](const Sample& s) {
        return core::compareValues(s.value, key, type) < 0;
    });
    int row = it == end ? m_shown : int(it->row);
    if (it != m_samples.cbegin()) {
        for (int r = int(std::prev(it)->row) + 1; r < row; ++r) {
            const Block* b = block(r / kBlockRows);
            if (!b) return LocateResult::Empty;
            if (core::compareValues(b->rows.at(r % kBlockRows).value(f), key, type) >= 0) {
                row = r;
                break;
            }
        }
    }
    if (row >= m_shown) {
        moveTo(m_shown - 1);
        return LocateResult::PastEnd;
    }
    moveTo(row);
    return LocateResult::Found;
}

} // namespace forms
