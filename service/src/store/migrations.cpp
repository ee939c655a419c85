#include "store/migrations.h"

#include "store/documentstore.h"
#include "store/paymentrows.h"
#include "store/productnamespans.h"
#include "store/newestfirstpages.h"
#include "store/recordcheck.h"

namespace svc {

// Plain SQL that SQLite and PostgreSQL both accept.
const QList<Migration> &migrations()
{
    static const QList<Migration> all = {
        {1,
         {
             QStringLiteral("CREATE TABLE users ("
                            " id TEXT PRIMARY KEY,"
                            " email TEXT NOT NULL UNIQUE,"
                            " password_hash TEXT NOT NULL,"
                            " role TEXT NOT NULL,"
                            " parent_id TEXT REFERENCES users(id),"
                            " profile TEXT NOT NULL,"
                            " created_at TEXT NOT NULL,"
                            " updated_at TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX users_parent ON users (parent_id)"),
             QStringLiteral("CREATE TABLE sessions ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id TEXT NOT NULL REFERENCES users(id),"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kind TEXT NOT NULL,"
                            " created_at BIGINT NOT NULL,"
                            " replaced_at BIGINT,"
                            " expires_at BIGINT)"),
             QStringLiteral("CREATE INDEX sessions_user ON sessions (user_id)"),
             QStringLiteral("CREATE TABLE settings ("
                            " key TEXT PRIMARY KEY,"
                            " value TEXT NOT NULL)"),
         }},
        {2,
         {
             // One PIN lock per business; its sub-users share it. Only the hash is kept.
             QStringLiteral("CREATE TABLE pins ("
                            " business_id TEXT PRIMARY KEY REFERENCES users(id),"
                            " pin_hash TEXT NOT NULL,"
                            " failed_attempts INTEGER NOT NULL DEFAULT 0,"
                            " locked_until BIGINT,"
                            " updated_at TEXT NOT NULL)"),
         }},
        {3,
         {
             // Products: the whole record as JSON text, plus the columns that listing,
             // search and look-ups filter and sort by. The service lowers the texts
             // itself (Unicode-aware) and compares lowered keywords with them.
             // search_text is the lowered name, a line break and the lowered barcode:
             // one LIKE per row finds a keyword in either, and sorting by it sorts by name.
             QStringLiteral("CREATE TABLE products ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " name_lower TEXT NOT NULL,"
                            " barcode TEXT,"
                            " search_text TEXT NOT NULL,"
                            " expiry_date TEXT,"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             // Each index covers the id query of one listing, so a page reads only
             // index entries and then fetches its own few records.
             QStringLiteral("CREATE INDEX products_newest ON products (business_id, created_ms, id)"),
             QStringLiteral("CREATE INDEX products_search ON products (business_id, search_text, created_ms, id)"),
             QStringLiteral("CREATE INDEX products_barcode ON products (business_id, barcode)"),
             QStringLiteral("CREATE INDEX products_expiry ON products (business_id, expiry_date, name_lower, id)"),
             // One picture per product, base64 text so both databases take it as is.
             QStringLiteral("CREATE TABLE product_images ("
                            " product_id TEXT PRIMARY KEY REFERENCES products(id),"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " content_type TEXT NOT NULL,"
                            " data TEXT NOT NULL,"
                            " updated_at TEXT NOT NULL)"),
         }},
        {4,
         {
             // Held table orders: one per kotId and business, the order map as the till
             // sent it. created_ms orders the board oldest first.
             QStringLiteral("CREATE TABLE billing_orders ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kot_id TEXT NOT NULL,"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL,"
                            " UNIQUE (business_id, kot_id))"),
             QStringLiteral("CREATE INDEX billing_orders_oldest ON billing_orders (business_id, created_ms, id)"),
             // Kitchen tickets outlive their held order: the KOT history reads them after checkout.
             // entry_count is bumped first by every append, which takes the ticket's write lock
             // and hands out the entries' places, so concurrent appends never share a seq.
             QStringLiteral("CREATE TABLE kot_tickets ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kot_id TEXT NOT NULL,"
                            " entry_count INTEGER NOT NULL,"
                            " created_at TEXT NOT NULL,"
                            " updated_at TEXT NOT NULL,"
                            " UNIQUE (business_id, kot_id))"),
             QStringLiteral("CREATE TABLE kot_entries ("
                            " ticket_id TEXT NOT NULL REFERENCES kot_tickets(id),"
                            " seq INTEGER NOT NULL,"
                            " entry TEXT NOT NULL,"
                            " PRIMARY KEY (ticket_id, seq))"),
             // Customers' QR orders waiting for a cashier's accept or reject.
             QStringLiteral("CREATE TABLE qr_orders ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX qr_orders_oldest ON qr_orders (business_id, created_ms, id)"),
         }},
        {5,
         {
             // A barcode names at most one product of a business, by a unique key rather
             // than only a look-up before the write. A database may already hold a barcode
             // on several products of one business; the one a scan finds today (the newest)
             // keeps it in this column, the older ones lose it here only. Their records
             // still show it and no product is removed.
             QStringLiteral("UPDATE products SET barcode = NULL"
                            " WHERE barcode IS NOT NULL AND EXISTS (SELECT 1 FROM products newer"
                            " WHERE newer.business_id = products.business_id AND newer.barcode = products.barcode"
                            " AND (newer.created_ms > products.created_ms"
                            " OR (newer.created_ms = products.created_ms AND newer.id > products.id)))"),
             // Products without a barcode keep NULL, which the key leaves alone however many there are.
             QStringLiteral("UPDATE products SET barcode = NULL WHERE barcode = ''"),
             QStringLiteral("CREATE UNIQUE INDEX products_barcode_unique ON products (business_id, barcode)"
                            " WHERE barcode IS NOT NULL"),
             // The unique index serves the barcode look-up now.
             QStringLiteral("DROP INDEX products_barcode"),
         }},
        {6,
         {
             // Where the ticket's last batch of entries (its create or its latest append)
             // starts, so a till resending that batch after a lost reply is recognised.
             // NULL on tickets from before: their next append is taken as new.
             QStringLiteral("ALTER TABLE kot_tickets ADD COLUMN last_batch_seq INTEGER"),
         }},
        {7,
         {
             // A run of wrong passwords locks an account's sign-in for a while. The count
             // lives with the account, so every service connection sees the same run, and an
             // unknown e-mail leaves nothing behind.
             QStringLiteral("ALTER TABLE users ADD COLUMN failed_logins INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("ALTER TABLE users ADD COLUMN login_locked_until BIGINT"),
         }},
        {8,
         {
             // Whose sign-in made the session: a sub-user's sign-in makes a business session
             // that is only good together with that sub-user's own token.
             QStringLiteral("ALTER TABLE sessions ADD COLUMN signed_in_by TEXT REFERENCES users(id)"),
             // Sessions from before: a sub-user's sign-in (and each refresh of it) wrote its
             // business session and its sub-user session with one time. An owner's session
             // with the same time as a sub-user's is taken for the sub-user's: the owner then
             // signs in again, and no sub-user keeps an owner's session.
             QStringLiteral("UPDATE sessions SET signed_in_by = COALESCE("
                            "(SELECT MIN(sub.user_id) FROM sessions sub WHERE sub.kind = 'subuser'"
                            " AND sub.business_id = sessions.business_id AND sub.created_at = sessions.created_at),"
                            " user_id) WHERE kind = 'business'"),
             QStringLiteral("UPDATE sessions SET signed_in_by = user_id WHERE kind = 'subuser'"),
             QStringLiteral("CREATE INDEX sessions_signed_in_by ON sessions (signed_in_by)"),
         }},
        {9,
         {
             // A session unused for long is over. Sessions from before count from their
             // sign-in or refresh, the last use known of them.
             QStringLiteral("ALTER TABLE sessions ADD COLUMN last_used_at BIGINT"),
             QStringLiteral("UPDATE sessions SET last_used_at = created_at"),
         }},
        {10,
         {
             // Customers and suppliers. The service lowers the name itself (Unicode-aware)
             // and compares a lowered query with it; phone numbers have no letter case.
             QStringLiteral("CREATE TABLE parties ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " type TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " name_lower TEXT NOT NULL,"
                            " phone TEXT NOT NULL,"
                            " address TEXT,"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX parties_name ON parties (business_id, type, name_lower, id)"),
         }},
        {11,
         {
             // Stored documents: sales, sale returns, purchases and estimates, each the whole
             // record as JSON beside what the counters and later reports look up. number_value
             // is the number when it is a plain whole number and NULL otherwise, so the
             // counters pass over numbers typed elsewhere. The unique key, not a look-up
             // before the write, keeps a number to one document of its kind: two tills that
             // read the same counter get one document and one refusal.
             QStringLiteral("CREATE TABLE documents ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kind TEXT NOT NULL,"
                            " number TEXT NOT NULL,"
                            " number_value BIGINT,"
                            " party_id TEXT,"
                            " created_ms BIGINT NOT NULL,"
                            " total DOUBLE PRECISION NOT NULL,"
                            " converted_to TEXT REFERENCES documents(id),"
                            " record TEXT NOT NULL,"
                            " UNIQUE (business_id, kind, number))"),
             QStringLiteral("CREATE INDEX documents_counter ON documents (business_id, kind, number_value)"),
             QStringLiteral("CREATE INDEX documents_newest ON documents (business_id, kind, created_ms, id)"),
             QStringLiteral("CREATE INDEX documents_party ON documents (business_id, party_id, created_ms)"),
         }},
        {12,
         {
             // What a sale or purchase leaves on its party's credit: the sum of its "Credit"
             // payment rows, kept beside the record so balances add up in SQL. Documents
             // stored before get theirs from their records.
             QStringLiteral("ALTER TABLE documents ADD COLUMN credit_amount DOUBLE PRECISION NOT NULL DEFAULT 0"),
             // Amounts a party paid ("Settle") or was given on credit ("Credit") outside a
             // document. side is "sale" for a customer's ledger, "purchase" for a supplier's.
             QStringLiteral("CREATE TABLE credit_entries ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " party_id TEXT NOT NULL REFERENCES parties(id),"
                            " side TEXT NOT NULL,"
                            " mode TEXT NOT NULL,"
                            " amount DOUBLE PRECISION NOT NULL,"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX credit_entries_party ON credit_entries (business_id, party_id, created_ms)"),
         },
         &backfillDocumentCredit},
        {14,
         {
             // Expenses: the whole record as JSON beside the instant of its "date" in UTC
             // milliseconds, so the list (newest first) and a report's date range are each
             // one read of the index.
             QStringLiteral("CREATE TABLE expenses ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " date_ms BIGINT NOT NULL,"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX expenses_date ON expenses (business_id, date_ms, created_ms, id)"),
         }},
        {16,
         {
             // Orders that consumers placed online with the shop, each its record as JSON
             // with its lines and their statuses. created_ms lists them oldest first.
             QStringLiteral("CREATE TABLE online_orders ("
                            " id TEXT PRIMARY KEY,"
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " created_ms BIGINT NOT NULL,"
                            " record TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX online_orders_oldest ON online_orders (business_id, created_ms, id)"),
         }},
        {17,
         {
             // The key a business gives its table QR codes and its online shop, so that a
             // customer can place an order with it without signing in. Only its hash is
             // kept; one key per business, a new one replaces the old.
             QStringLiteral("CREATE TABLE ordering_keys ("
                            " business_id TEXT PRIMARY KEY REFERENCES users(id),"
                            " key_hash TEXT NOT NULL UNIQUE,"
                            " created_at TEXT NOT NULL)"),
         }},
        {18,
         {},
         nullptr,
         {},
         {
             // SQLite compares text by its bytes; PostgreSQL by the database's collation,
             // which on most servers sorts by language rules ("a b" after "ab"). The
             // columns that lists sort and search by compare bytes on both, so a shop
             // sees its lists in the same order on either database.
             QStringLiteral("ALTER TABLE products ALTER COLUMN name_lower TYPE TEXT COLLATE \"C\""),
             QStringLiteral("ALTER TABLE products ALTER COLUMN search_text TYPE TEXT COLLATE \"C\""),
             QStringLiteral("ALTER TABLE products ALTER COLUMN expiry_date TYPE TEXT COLLATE \"C\""),
             QStringLiteral("ALTER TABLE parties ALTER COLUMN name_lower TYPE TEXT COLLATE \"C\""),
         }},
        {19,
         {
             // A new row takes its creation time from the business's newest one, read
             // inside the write: one index step per table, whichever service writes.
             QStringLiteral("CREATE INDEX documents_created ON documents (business_id, created_ms)"),
             QStringLiteral("CREATE INDEX parties_created ON parties (business_id, created_ms)"),
             QStringLiteral("CREATE INDEX expenses_created ON expenses (business_id, created_ms)"),
             QStringLiteral("CREATE INDEX credit_entries_created ON credit_entries (business_id, created_ms)"),
         }},
        {20,
         {},
         nullptr,
         {
             // Keyword search by a trigram index instead of reading every product: an
             // FTS5 table of each product's search_text, whose trigrams find the
             // candidates of a keyword of three characters or more; the LIKE of the
             // search itself still decides. Its rows are keyed by search_key, a number
             // of the product's own: a rowid may change when the file is vacuumed.
             QStringLiteral("ALTER TABLE products ADD COLUMN search_key INTEGER"),
             QStringLiteral("UPDATE products SET search_key = rowid"),
             QStringLiteral("CREATE UNIQUE INDEX product_trigrams_key ON products (search_key)"),
             QStringLiteral("CREATE VIRTUAL TABLE product_trigrams USING fts5(search_text, tokenize = 'trigram')"),
             QStringLiteral(
                 "INSERT INTO product_trigrams (rowid, search_text) SELECT search_key, search_text FROM products"),
             // The triggers keep it in step with every write of a product, whoever makes it.
             QStringLiteral("CREATE TRIGGER product_trigrams_insert AFTER INSERT ON products BEGIN"
                            " UPDATE products SET search_key = (SELECT COALESCE(MAX(search_key), 0) + 1 FROM products)"
                            " WHERE rowid = new.rowid AND new.search_key IS NULL;"
                            " INSERT INTO product_trigrams (rowid, search_text)"
                            " SELECT search_key, search_text FROM products WHERE rowid = new.rowid;"
                            " END"),
             QStringLiteral("CREATE TRIGGER product_trigrams_update AFTER UPDATE OF search_text ON products BEGIN"
                            " UPDATE product_trigrams SET search_text = new.search_text WHERE rowid = new.search_key;"
                            " END"),
             QStringLiteral("CREATE TRIGGER product_trigrams_delete AFTER DELETE ON products BEGIN"
                            " DELETE FROM product_trigrams WHERE rowid = old.search_key;"
                            " END"),
         },
         {
             // The same on PostgreSQL: pg_trgm's GIN index serves LIKE '%keyword%' itself.
             // pg_trgm is a trusted extension: the database's owner may create it.
             QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
             QStringLiteral("CREATE INDEX products_search_trigram ON products USING gin (search_text gin_trgm_ops)"),
         }},
        {21,
         {
             // The keyword search's order, ties newest first, read off one index without
             // sorting what a page skips (products_search has ties oldest first, as the
             // stock report lists them).
             QStringLiteral(
                 "CREATE INDEX products_by_name ON products (business_id, search_text, created_ms DESC, id DESC)"),
         },
         nullptr,
         {
             // A business's products, newest first, cut into spans of consecutive products
             // with their counts (see NewestFirstPages): a page far down the list adds up span
             // counts instead of counting every product before it. start_ms and start_id
             // are the oldest key a span holds. Kept in key order, so a business's spans
             // are read in one pass without a look-up per span.
             QStringLiteral("CREATE TABLE product_spans ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " start_ms BIGINT NOT NULL,"
                            " start_id TEXT NOT NULL,"
                            " products BIGINT NOT NULL,"
                            " PRIMARY KEY (business_id, start_ms, start_id)) WITHOUT ROWID"),
         },
         {
             QStringLiteral("CREATE TABLE product_spans ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " start_ms BIGINT NOT NULL,"
                            " start_id TEXT NOT NULL,"
                            " products BIGINT NOT NULL,"
                            " PRIMARY KEY (business_id, start_ms, start_id))"),
         }},
        // The products stored before, cut into spans.
        {22, {}, &backfillNewestFirstPages},
        {23,
         {
             // The sign-in lock's counts of wrong passwords: by e-mail, as a keyed hash (the
             // same whether an account has it or not), and client address; address '*' is
             // the e-mail's count over all addresses. Idle rows are removed by updated_ms.
             QStringLiteral("CREATE TABLE sign_in_failures ("
                            " email_key TEXT NOT NULL,"
                            " address TEXT NOT NULL,"
                            " failures INTEGER NOT NULL,"
                            " window_start_ms BIGINT NOT NULL,"
                            " locked_until BIGINT,"
                            " signed_in_until BIGINT,"
                            " updated_ms BIGINT NOT NULL,"
                            " PRIMARY KEY (email_key, address))"),
             QStringLiteral("CREATE INDEX sign_in_failures_updated ON sign_in_failures (updated_ms)"),
         }},
        // Records are checked when they are written, and sent as they are stored:
        // those stored before are checked once here.
        {24, {}, &checkStoredRecords},
        // Every payment row gets an "_id" of its own when it is stored; the rows of the
        // documents and ledger entries stored before get theirs here.
        {25, {}, &backfillPaymentRowIds},
        {26,
         {},
         nullptr,
         {
             // Keywords of one or two characters are below what trigrams find: an index
             // of every character and every pair of characters of each product's
             // search_text finds the products that hold one. Like the trigram index it
             // only gives candidates; the search's own test still decides.
             QStringLiteral("CREATE TABLE product_pairs ("
                            " pair TEXT NOT NULL,"
                            " search_key INTEGER NOT NULL,"
                            " PRIMARY KEY (pair, search_key)) WITHOUT ROWID"),
             QStringLiteral("WITH RECURSIVE at(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM at"
                            " WHERE n < (SELECT MAX(length(search_text)) FROM products))"
                            " INSERT OR IGNORE INTO product_pairs (pair, search_key)"
                            " SELECT substr(p.search_text, at.n, w.len), p.search_key"
                            " FROM products p JOIN at ON at.n <= length(p.search_text)"
                            " CROSS JOIN (SELECT 1 AS len UNION ALL SELECT 2) w"),
             // The triggers keep both indexes in step with every write of a product. A
             // trigger cannot count with a recursive query: json_each() over a list of
             // as many zeros as the text has characters gives their places.
             QStringLiteral("DROP TRIGGER product_trigrams_insert"),
             QStringLiteral("DROP TRIGGER product_trigrams_update"),
             QStringLiteral("DROP TRIGGER product_trigrams_delete"),
             QStringLiteral("CREATE TRIGGER product_search_insert AFTER INSERT ON products BEGIN"
                            " UPDATE products SET search_key = (SELECT COALESCE(MAX(search_key), 0) + 1 FROM products)"
                            " WHERE rowid = new.rowid AND new.search_key IS NULL;"
                            " INSERT INTO product_trigrams (rowid, search_text)"
                            " SELECT search_key, search_text FROM products WHERE rowid = new.rowid;"
                            " INSERT OR IGNORE INTO product_pairs (pair, search_key)"
                            " SELECT substr(p.search_text, j.key + 1, w.len), p.search_key"
                            " FROM products p, json_each('[' || replace(hex(zeroblob(length(p.search_text) - 1)), "
                            "'00', '0,') || '0]') j, (SELECT 1 AS len UNION ALL SELECT 2) w"
                            " WHERE p.rowid = new.rowid;"
                            " END"),
             QStringLiteral("CREATE TRIGGER product_search_update AFTER UPDATE OF search_text ON products BEGIN"
                            " UPDATE product_trigrams SET search_text = new.search_text WHERE rowid = new.search_key;"
                            " DELETE FROM product_pairs WHERE search_key = old.search_key AND pair IN"
                            " (SELECT substr(old.search_text, j.key + 1, w.len)"
                            " FROM json_each('[' || replace(hex(zeroblob(length(old.search_text) - 1)), '00', '0,') || "
                            "'0]') j, (SELECT 1 AS len UNION ALL SELECT 2) w);"
                            " INSERT OR IGNORE INTO product_pairs (pair, search_key)"
                            " SELECT substr(p.search_text, j.key + 1, w.len), p.search_key"
                            " FROM products p, json_each('[' || replace(hex(zeroblob(length(p.search_text) - 1)), "
                            "'00', '0,') || '0]') j, (SELECT 1 AS len UNION ALL SELECT 2) w"
                            " WHERE p.rowid = new.rowid;"
                            " END"),
             QStringLiteral("CREATE TRIGGER product_search_delete AFTER DELETE ON products BEGIN"
                            " DELETE FROM product_trigrams WHERE rowid = old.search_key;"
                            " DELETE FROM product_pairs WHERE search_key = old.search_key AND pair IN"
                            " (SELECT substr(old.search_text, j.key + 1, w.len)"
                            " FROM json_each('[' || replace(hex(zeroblob(length(old.search_text) - 1)), '00', '0,') || "
                            "'0]') j, (SELECT 1 AS len UNION ALL SELECT 2) w);"
                            " END"),
         },
         {
             // The same on PostgreSQL: a GIN index of the characters and pairs of
             // characters of each search_text.
             QStringLiteral("CREATE FUNCTION product_search_pairs(t text) RETURNS text[] LANGUAGE sql IMMUTABLE STRICT"
                            " PARALLEL SAFE AS 'SELECT ARRAY(SELECT DISTINCT substr(t, i, n)"
                            " FROM generate_series(1, length(t)) AS i, generate_series(1, 2) AS n)'"),
             QStringLiteral(
                 "CREATE INDEX products_search_pairs ON products USING gin (product_search_pairs(search_text))"),
         }},
        {27,
         {},
         nullptr,
         {
             // A business's products in name order cut into spans, with the grams each
             // span's names hold, by gram (see ProductNameSpans): a keyword's walk of the
             // name index reads only the spans that may hold it.
             QStringLiteral("CREATE TABLE product_name_spans ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " start_text TEXT NOT NULL,"
                            " last_text TEXT NOT NULL,"
                            " products INTEGER NOT NULL,"
                            " stale INTEGER NOT NULL,"
                            " PRIMARY KEY (business_id, start_text)) WITHOUT ROWID"),
             QStringLiteral("CREATE TABLE product_span_grams ("
                            " business_id TEXT NOT NULL,"
                            " gram TEXT NOT NULL,"
                            " start_text TEXT NOT NULL,"
                            " PRIMARY KEY (business_id, gram, start_text)) WITHOUT ROWID"),
             QStringLiteral("CREATE INDEX product_span_grams_span ON product_span_grams (business_id, start_text)"),
             // The trigram index in one segment: a look-up reads one b-tree instead of
             // every segment the writes so far left behind.
             QStringLiteral("INSERT INTO product_trigrams (product_trigrams) VALUES ('optimize')"),
         },
         {
             // The same on PostgreSQL, its texts compared by bytes as search_text is.
             QStringLiteral("CREATE TABLE product_name_spans ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " start_text TEXT COLLATE \"C\" NOT NULL,"
                            " last_text TEXT COLLATE \"C\" NOT NULL,"
                            " products BIGINT NOT NULL,"
                            " stale BIGINT NOT NULL,"
                            " PRIMARY KEY (business_id, start_text))"),
             QStringLiteral("CREATE TABLE product_span_grams ("
                            " business_id TEXT NOT NULL,"
                            " gram TEXT COLLATE \"C\" NOT NULL,"
                            " start_text TEXT COLLATE \"C\" NOT NULL,"
                            " PRIMARY KEY (business_id, gram, start_text))"),
             QStringLiteral("CREATE INDEX product_span_grams_span ON product_span_grams (business_id, start_text)"),
             // A keyword's walk over the name spans, up to `most` rows after a place (none:
             // from the start), in the search's order. A function of its own so that its
             // statement is planned once per connection: planned afresh on every call, as
             // PostgreSQL plans a prepared statement of this many tables, the plan alone
             // costs more than the walk.
             QStringLiteral(
                 "CREATE FUNCTION product_span_walk(business text, first_gram text, other_grams text[], keyword text,"
                 " prefix_from text, prefix_until text, after_text text, after_ms bigint, after_id text, most bigint)"
                 " RETURNS TABLE (id text, search_text text, created_ms bigint)"
                 " LANGUAGE plpgsql STABLE SET plan_cache_mode = force_generic_plan AS $$"
                 " #variable_conflict use_column\n"
                 " BEGIN RETURN QUERY SELECT k.id, k.search_text, k.created_ms FROM product_span_grams g"
                 " JOIN product_name_spans s ON s.business_id = g.business_id AND s.start_text = g.start_text"
                 " JOIN products k ON k.business_id = s.business_id AND k.search_text >= s.start_text"
                 " AND k.search_text <= s.last_text"
                 " WHERE g.business_id = business AND g.gram = first_gram AND g.start_text >= (SELECT max(n.start_text)"
                 " FROM product_name_spans n WHERE n.business_id = business AND n.start_text <= coalesce(after_text, "
                 "''))"
                 " AND (cardinality(other_grams) = 0 OR (SELECT count(*) FROM product_span_grams h"
                 " WHERE h.business_id = business AND h.start_text = g.start_text AND h.gram = ANY (other_grams))"
                 " = cardinality(other_grams))"
                 " AND strpos(k.search_text, keyword) > 0"
                 " AND NOT (k.search_text >= prefix_from AND (prefix_until IS NULL OR k.search_text < prefix_until))"
                 " AND (after_text IS NULL OR k.search_text > after_text OR (k.search_text = after_text"
                 " AND (k.created_ms < after_ms OR (k.created_ms = after_ms AND k.id < after_id))))"
                 " ORDER BY g.start_text, k.search_text, k.created_ms DESC, k.id DESC LIMIT most; END $$"),
         }},
        // The products stored before, cut into name spans.
        {28, {}, &backfillProductNameSpans},
        {29,
         {
             // A till sends one key with every try of a document it stores (a try whose
             // answer was lost, and one numbered again after another till took its
             // number): the key is kept with what its first store answered, in that
             // store's transaction, so a later try under it gets the same answer and
             // no second document. fingerprint tells another document under the key.
             QStringLiteral("CREATE TABLE document_requests ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " request_key TEXT NOT NULL,"
                            " fingerprint TEXT NOT NULL,"
                            " document_id TEXT NOT NULL REFERENCES documents(id),"
                            " status INTEGER NOT NULL,"
                            " reply TEXT NOT NULL,"
                            " PRIMARY KEY (business_id, request_key))"),
             // The held order a sale paid for, so a second sale of it is answered with the
             // first. Not unique: sales stored before may already pay one held order twice.
             QStringLiteral("ALTER TABLE documents ADD COLUMN kot_id TEXT"),
             QStringLiteral("CREATE INDEX documents_kot ON documents (business_id, kot_id, created_ms)"
                            " WHERE kot_id IS NOT NULL"),
         },
         &backfillDocumentKotIds},
        {30,
         {
             // Where an entry stands when a ticket is read: its own seq, but a print's
             // "Printed" entry stands right after the entries that print read (the seq of
             // the last of them), before whatever another till appended meanwhile. Read
             // in place then seq order.
             QStringLiteral("ALTER TABLE kot_entries ADD COLUMN place INTEGER"),
             QStringLiteral("UPDATE kot_entries SET place = seq"),
             QStringLiteral("CREATE INDEX kot_entries_place ON kot_entries (ticket_id, place, seq)"),
             // A batch of entries by the key its till gave it, so a resend is known
             // wherever the batch stands in the ticket by now; its entries are the
             // entry_count seqs from first_seq.
             QStringLiteral("CREATE TABLE kot_batches ("
                            " ticket_id TEXT NOT NULL REFERENCES kot_tickets(id),"
                            " batch_key TEXT NOT NULL,"
                            " first_seq INTEGER NOT NULL,"
                            " entry_count INTEGER NOT NULL,"
                            " PRIMARY KEY (ticket_id, batch_key))"),
             // What the create of a held order was sent, as a digest: the same create
             // again (its answer lost) is told from another order under the kotId.
             // NULL on orders from before and on accepted QR orders.
             QStringLiteral("ALTER TABLE billing_orders ADD COLUMN create_digest TEXT"),
             // The stores of a held order by the key their till gave each, with a digest of
             // what each was sent: a store sent again after a lost answer is known, however
             // many stores came after it.
             QStringLiteral("CREATE TABLE held_order_stores ("
                            " business_id TEXT NOT NULL REFERENCES users(id),"
                            " kot_id TEXT NOT NULL,"
                            " store_key TEXT NOT NULL,"
                            " digest TEXT NOT NULL,"
                            " PRIMARY KEY (business_id, kot_id, store_key))"),
         }},
    };
    return all;
}

} // namespace svc
