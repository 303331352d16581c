// The copy of a station database into another database and its checksum:
// every table and value round trips with its key, auto-numbers go past the
// copied keys, files of 1.6 .. 1.9 keep their version, a target with data is
// refused unless replacing, a failure leaves the target as it was, the source
// is never changed, and the checksum sees a changed value. The target's
// location comes from TargetLocation alone, so the same tests can run
// against another engine.
#include "TestSupport.h"

#include "database/Schema.h"
#include "database/StationCopy.h"
#include "database/ZENDatabase.h"
#include "databaseobjects/AuditTrail.h"
#include "databaseobjects/CZENDB_Sample.h"
#include "framework/Exceptions.h"
#include "framework/sql/Database.h"
#include "framework/sql/Dialect.h"
#include "framework/sql/internal/SqlConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kTables[] = {"Samples",     "Patterns", "IndentType",  "RoutineTypes",
                               "RoutineProfile", "SampleProfilesRun", "IndentsRun", "SystemTable",
                               "Table1",      "Registration", "RegistrationDescriptions",
                               "DefaultProfileToUse", "DefaultRoutineToUse"};

struct CKeyedTable {
    const char* table;
    const char* key;
    const char* insertWithoutKey;
};

const CKeyedTable kKeyedTables[] = {
    {"Samples", "SampleID", "INSERT INTO Samples (UserSampleID) VALUES ('new')"},
    {"Patterns", "PatternID", "INSERT INTO Patterns (Name) VALUES ('new')"},
    {"RoutineTypes", "RoutineTypeID", "INSERT INTO RoutineTypes (Name) VALUES ('new')"},
    {"RoutineProfile", "RoutineProfileTypeID", "INSERT INTO RoutineProfile (RoutineTypeID) VALUES (4)"},
    {"SampleProfilesRun", "ProfileID", "INSERT INTO SampleProfilesRun (SampleID) VALUES (3)"},
    {"IndentsRun", "IndentID", "INSERT INTO IndentsRun (ProfileID) VALUES (11)"},
};

// Rows of every station table for a file of schema 1.minor: keys with gaps,
// texts with UTF-8, quotes and the empty text, NULL dates, flags, doubles to
// the last bit, binary traces with zero bytes, an empty one and NULL,
// duplicate rows in a table without a key.
std::vector<std::string> SourceRows(int minor)
{
    std::vector<std::string> rows;
    const std::string trace = minor >= 7 ? ", Trace" : "";
    const auto withTrace = [&](const char* value) { return minor >= 7 ? std::string(", ") + value : std::string(); };
    rows.push_back("INSERT INTO Samples (SampleID, UserSampleID, WorkOrder, PartNo, Detail, Customer, Material, "
                   "RegistrationDate, RegisteredBy, DueDate, MeasuredDate, MeasuredBy, Signed, Signature, "
                   "CustomField1, CustomField19" + trace + ") VALUES (3, 'S-3', 'WO ''7''', 'Härtung – 硬度 ✓', "
                   "'\"quoted\" text', '', NULL, '2024-05-17 08:30:00', 'Ana', NULL, '2024-05-18 00:00:00', "
                   "'Bob', 1, 'x', 'free text; with = and {braces}', NULL" + withTrace("X'00FF00107F80FE00'") + ")");
    rows.push_back("INSERT INTO Samples (SampleID, UserSampleID, RegistrationDate, Signed" + trace +
                   ") VALUES (17, 's-17', '1999-12-31 23:59:59', 0" + withTrace("X''") + ")");
    rows.push_back("INSERT INTO Samples (SampleID, UserSampleID) VALUES (40, 'S-40')");
    // A key above the others that is gone again: the copy's counter goes
    // past the copied keys.
    rows.push_back("INSERT INTO Samples (SampleID, UserSampleID) VALUES (55, 'gone')");
    rows.push_back("DELETE FROM Samples WHERE SampleID = 55");

    std::string patternColumns = "PatternID, Name, Comment, PatternType, ZigZagSpacing, SpacingBetweenIndents, "
                                 "TotalTraverse, XOffset, YOffset, TestLoad, CalcECD1, ECDToleranceMax";
    std::string first = "2, 'CHD 550', NULL, 1, 0.1, 2.5e-300, 1e300, 3.141592653589793, 9007199254740993.0, "
                        "1.0/3.0, 1, 0.30000000000000004";
    std::string second = "9, 'Nitrier ''N''', '', 2, NULL, 0, -1.5, -2.0, 1e-5, 300, 0, NULL";
    if (minor >= 8) {
        patternColumns += ", AutomaticallyEdgeAlignment";
        first += ", 1";
        second += ", 0";
    }
    if (minor >= 9) {
        patternColumns += ", Deleted";
        first += ", 0";
        second += ", 1";
    }
    rows.push_back("INSERT INTO Patterns (" + patternColumns + ") VALUES (" + first + ")");
    rows.push_back("INSERT INTO Patterns (" + patternColumns + ") VALUES (" + second + ")");

    rows.push_back("INSERT INTO IndentType (PatternID, XPos, YPos, TestLoad) VALUES (2, 0.5, -0.25, 300.0)");
    rows.push_back("INSERT INTO IndentType (PatternID, XPos, YPos, TestLoad) VALUES (2, 0.5, -0.25, 300.0)");
    rows.push_back("INSERT INTO IndentType (PatternID, XPos, YPos, TestLoad) VALUES (9, NULL, 1.5, 100)");
    rows.push_back(minor >= 9 ? "INSERT INTO RoutineTypes (RoutineTypeID, Name, Comment, Deleted) VALUES (4, "
                                "'Gear ''A''', 'Zahnrad', 0)"
                              : "INSERT INTO RoutineTypes (RoutineTypeID, Name, Comment) VALUES (4, 'Gear ''A''', "
                                "'Zahnrad')");
    rows.push_back("INSERT INTO RoutineProfile (RoutineProfileTypeID, RoutineTypeID, PatternID, Position, "
                   "UsePrestoredCoordinates, XPos, YPos, Direction) VALUES (6, 4, 2, 'Zahn 1', 1, 1.5, -2.25, 90)");
    rows.push_back("INSERT INTO SampleProfilesRun (ProfileID, SampleID, ProfileNr, Position, StagePosX, StagePosY, "
                   "ProfileName, Standard, CalcECD1, ECDToleranceMin) VALUES (11, 3, 1, 'A', 10.5, -3.75, "
                   "'Profil ü', 2, 1, 0.3)");
    rows.push_back("INSERT INTO SampleProfilesRun (ProfileID, SampleID, ProfileNr) VALUES (12, 3, 2)");
    rows.push_back("INSERT INTO IndentsRun (IndentID, ProfileID, [Actual distance from edge], D1, D2, "
                   "[Actual type of indentor], [Actual testload], Hardness, [Hardness unit], Objective) VALUES "
                   "(100, 11, 0.05, 20.123456789012345, 20.5, 0, 1000, 550.5, 'HV1', '50x')");
    rows.push_back("INSERT INTO IndentsRun (IndentID, ProfileID, Hardness) VALUES (250, 11, -1.0)");
    rows.push_back("INSERT INTO Table1 (Field0, Field1, Field2) VALUES ('enc-name', 'enc-password', 2)");
    rows.push_back("UPDATE Registration SET Visible = 0, DisplayOrder = 30 WHERE Control = 'Customer'");
    rows.push_back("INSERT INTO DefaultProfileToUse (SampleID, UseProfileTypeID) VALUES (3, 2)");
    rows.push_back("INSERT INTO DefaultRoutineToUse (SampleID, UseRoutineTypeID) VALUES (17, 4)");
    return rows;
}

void Execute(const std::string& location, const std::vector<std::string>& statements)
{
    CDatabase db;
    db.OpenEx(ZenConnectStringForLocation(location.c_str()), CDatabase::noOdbcDialog);
    for (const std::string& sql : statements)
        db.ExecuteSQL(sql.c_str());
    db.Close();
}

// Every row of a table as the driver reads it: in key order for a table
// with a key, sorted otherwise. Column names come first, in lower case.
struct CTableRows {
    std::vector<std::string> columns;
    std::vector<std::vector<CSqlValue>> rows;
};

CTableRows ReadTable(const std::string& location, const std::string& table, const char* key = nullptr)
{
    CDatabase db;
    db.OpenEx(ZenConnectStringForLocation(location.c_str()), CDatabase::openReadOnly | CDatabase::noOdbcDialog);
    CSqlConnection& connection = *db.GetSqlConnection();
    std::string sql = "SELECT * FROM [" + table + "]";
    if (key != nullptr)
        sql += std::string(" ORDER BY [") + key + "]";
    auto statement = connection.Prepare(TranslateSql(sql.c_str(), connection.GetDialect()), sql.c_str());
    CTableRows result;
    bool more = statement->Step();
    for (int c = 0; c < statement->GetColumnCount(); ++c) {
        std::string name = statement->GetColumnName(c).Str();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        result.columns.push_back(name);
    }
    for (; more; more = statement->Step()) {
        std::vector<CSqlValue> row;
        statement->ReadRow(statement->GetColumnCount(), row);
        result.rows.push_back(row);
    }
    if (key == nullptr)
        std::sort(result.rows.begin(), result.rows.end());
    return result;
}

const char* KeyOf(const std::string& table)
{
    for (const CKeyedTable& keyed : kKeyedTables)
        if (table == keyed.table)
            return keyed.key;
    return nullptr;
}

long long MaxKey(const std::string& location, const CKeyedTable& keyed)
{
    const CTableRows rows = ReadTable(location, keyed.table, keyed.key);
    return rows.rows.empty() ? 0 : rows.rows.back()[0].GetInteger();
}

class StationCopyTest : public ::testing::Test {
protected:
    // Where a copy goes. The one place that decides the target's engine: a
    // file in the test's folder.
    std::string TargetLocation(const std::string& name) const { return m_dir.File(name); }

    // A new source file of schema 1.minor, filled with SourceRows.
    std::string MakeSource(int minor = 9, const std::string& name = "source.db")
    {
        const std::string path = m_dir.File(name);
        CString error;
        if (!ZenCreateDatabaseFile(path.c_str(), 1, minor, &error))
            throw std::runtime_error(error.Str());
        Execute(path, SourceRows(minor));
        return path;
    }

    static void ExpectSameTables(const std::string& source, const std::string& target)
    {
        for (const char* table : kTables) {
            const CTableRows from = ReadTable(source, table, KeyOf(table));
            const CTableRows to = ReadTable(target, table, KeyOf(table));
            EXPECT_EQ(from.columns, to.columns) << table;
            EXPECT_EQ(from.rows.size(), to.rows.size()) << table;
            EXPECT_TRUE(from.rows == to.rows) << table;
        }
    }

    zentest::CTempDir m_dir;
};

TEST_F(StationCopyTest, EveryTableAndValueRoundTripsWithItsKeyAndTheSourceStaysUnchanged)
{
    const std::string source = MakeSource();
    const std::string before = zentest::ReadFileText(source);
    const std::string target = TargetLocation("target.db");

    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    EXPECT_TRUE(result.Done);
    EXPECT_TRUE(result.Error.IsEmpty());
    EXPECT_EQ(result.SchemaMajor, 1);
    EXPECT_EQ(result.SchemaMinor, 9);
    EXPECT_TRUE(result.UniqueSampleIDs);
    EXPECT_FALSE(result.TargetHeldData);
    // The station tables, then the (empty) audit trail with its sealed head
    // and the signature tables of a new file.
    const char* const companions[] = {"AuditTrail", "AuditTrailHead", "SampleSignatures", "SampleRevisions"};
    ASSERT_EQ(result.Tables.size(), std::size(kTables) + std::size(companions));
    const int64_t expectedRows[] = {3, 2, 3, 1, 1, 2, 2, 1, 1, 27, 27, 1, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < result.Tables.size(); ++i) {
        const CStationTableCopy& copy = result.Tables[i];
        EXPECT_EQ(copy.Table.Str(), i < std::size(kTables) ? kTables[i] : companions[i - std::size(kTables)]);
        EXPECT_EQ(copy.RowsRead, expectedRows[i]) << kTables[i];
        EXPECT_EQ(copy.RowsWritten, expectedRows[i]) << kTables[i];
        EXPECT_EQ(copy.SourceChecksum.GetLength(), 32) << kTables[i];
        EXPECT_EQ(copy.SourceChecksum, copy.TargetChecksum) << kTables[i];
        EXPECT_TRUE(copy.Match) << kTables[i];
    }

    ExpectSameTables(source, target);
    EXPECT_EQ(zentest::ReadFileText(source), before);

    // Values whose kind an engine could lose on the way, looked at one by one.
    const CTableRows samples = ReadTable(target, "Samples", "SampleID");
    const auto column = [&](const char* name) {
        return static_cast<size_t>(std::find(samples.columns.begin(), samples.columns.end(), name) -
                                   samples.columns.begin());
    };
    const std::vector<CSqlValue>& first = samples.rows[0];
    EXPECT_EQ(first[column("partno")].GetText(), "Härtung – 硬度 ✓");
    EXPECT_EQ(first[column("workorder")].GetText(), "WO '7'");
    EXPECT_EQ(first[column("detail")].GetText(), "\"quoted\" text");
    EXPECT_EQ(first[column("customer")].GetType(), CSqlValue::Type::Text); // empty, not NULL
    EXPECT_TRUE(first[column("material")].IsNull());
    EXPECT_TRUE(first[column("duedate")].IsNull());
    EXPECT_EQ(first[column("registrationdate")].GetText(), "2024-05-17 08:30:00");
    EXPECT_EQ(first[column("trace")].GetBlob(), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x10, 0x7F, 0x80, 0xFE, 0x00}));
    EXPECT_EQ(samples.rows[1][column("trace")].GetType(), CSqlValue::Type::Blob);
    EXPECT_TRUE(samples.rows[1][column("trace")].GetBlob().empty());
    EXPECT_TRUE(samples.rows[2][column("trace")].IsNull());
    const CTableRows patterns = ReadTable(target, "Patterns", "PatternID");
    const size_t testLoad = static_cast<size_t>(
        std::find(patterns.columns.begin(), patterns.columns.end(), "testload") - patterns.columns.begin());
    EXPECT_EQ(patterns.rows[0][testLoad].GetReal(), 1.0 / 3.0);
}

TEST_F(StationCopyTest, TheAuditTrailAndTheSignaturesMoveWithTheStation)
{
    const std::string source = MakeSource();
    {
        // Changes through the library write sealed trail entries.
        CZENDatabase facade;
        zentest::WriteFileText(m_dir.File("zen.ini"), "[Database]\nDatabaseFile=" + source + "\n[Log]\nFile=" +
                                                           m_dir.File("zen.log") + "\n");
        setenv("ZEN_CONFIG", m_dir.File("zen.ini").c_str(), 1);
        CString error;
        ASSERT_EQ(facade.OpenDatabase(0, "", "", error), 1) << error.Str();
        ASSERT_EQ(facade.AddUser("sup", "pw", UserRoleSupervisor), 1);
        CZENDB_Sample sample(&facade, "TRAIL-1");
        ASSERT_TRUE(sample.Save());
        unsetenv("ZEN_CONFIG");
    }
    Execute(source, {"INSERT INTO SampleSignatures (SampleID, UserName, Meaning, SignedTime, Revision) "
                     "VALUES (1, 'sup', 'approved', '2026-01-02 03:04:05', 0)",
                     "INSERT INTO SampleRevisions (SampleID, Revision) VALUES (1, 2)"});
    const std::string target = TargetLocation("moved.db");
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    for (const char* table : {"AuditTrail", "AuditTrailHead", "SampleSignatures", "SampleRevisions"}) {
        const CTableRows from = ReadTable(source, table);
        const CTableRows to = ReadTable(target, table);
        EXPECT_FALSE(from.rows.empty()) << table;
        EXPECT_TRUE(from.rows == to.rows) << table;
    }
    // The moved trail verifies with the same (here the built-in) key.
    CDatabase moved;
    moved.OpenEx(CString("DBQ=") + target.c_str() + ";", CDatabase::noOdbcDialog);
    const CAuditVerifyResult verified = zenaudit::Verify(moved);
    EXPECT_TRUE(verified.Intact) << verified.Problem.Str();
    EXPECT_GE(verified.Entries, 2);
}

TEST_F(StationCopyTest, TheNextRowOfEveryKeyedTableGetsTheLargestCopiedKeyPlusOne)
{
    const std::string source = MakeSource();
    const std::string target = TargetLocation("target.db");
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();

    for (const CKeyedTable& keyed : kKeyedTables) {
        const long long copiedMax = MaxKey(target, keyed);
        Execute(target, {keyed.insertWithoutKey});
        EXPECT_EQ(MaxKey(target, keyed), copiedMax + 1) << keyed.table;
    }
    EXPECT_EQ(MaxKey(target, kKeyedTables[0]), 41); // 55 was deleted in the source before the copy
}

class StationCopyVersionTest : public StationCopyTest, public ::testing::WithParamInterface<int> {};

TEST_P(StationCopyVersionTest, AFileOfEachSchemaVersionIsCopiedAtItsVersion)
{
    const int minor = GetParam();
    const std::string source = MakeSource(minor);
    const std::string target = TargetLocation("target.db");
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    EXPECT_EQ(result.SchemaMinor, minor);
    EXPECT_EQ(result.UniqueSampleIDs, minor == 9);
    ExpectSameTables(source, target);

    CZENDatabase copy;
    copy.OpenEx(ZenConnectStringForLocation(target.c_str()), CDatabase::openReadOnly | CDatabase::noOdbcDialog);
    int major = 0;
    int copiedMinor = 0;
    ASSERT_TRUE(copy.GetVersion(major, copiedMinor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(copiedMinor, minor);
    EXPECT_EQ(copy.HasUniqueSampleIDIndex(), minor == 9);
}

INSTANTIATE_TEST_SUITE_P(Versions, StationCopyVersionTest, ::testing::Values(6, 7, 8, 9));

TEST_F(StationCopyTest, ASourceWithoutTheUniqueIndexGivesATargetWithoutIt)
{
    const std::string source = MakeSource();
    Execute(source, {"DROP INDEX UX_Samples_UserSampleID", "UPDATE Samples SET UserSampleID = 'S-3' WHERE SampleID = 40"});
    const std::string target = TargetLocation("target.db");
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    EXPECT_FALSE(result.UniqueSampleIDs);
    ExpectSameTables(source, target);
}

TEST_F(StationCopyTest, ATargetWithDataIsRefusedAndReplacedOnlyWhenAskedTo)
{
    const std::string source = MakeSource();
    const std::string target = TargetLocation("target.db");
    CString error;
    ASSERT_TRUE(ZenCreateDatabaseFile(target.c_str(), 1, 9, &error)) << error.Str();
    Execute(target, {"INSERT INTO Samples (UserSampleID) VALUES ('theirs')",
                     "INSERT INTO Table1 (Field0, Field1, Field2) VALUES ('a', 'b', 0)"});
    const CStationTableChecksum samplesBefore = [&] {
        CDatabase db;
        db.OpenEx(ZenConnectStringForLocation(target.c_str()), CDatabase::openReadOnly);
        return ZenStationTableChecksum(db, "Samples");
    }();

    CStationCopyResult result;
    EXPECT_FALSE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result));
    EXPECT_FALSE(result.Done);
    EXPECT_TRUE(result.TargetHeldData);
    EXPECT_FALSE(result.TargetCreated);
    EXPECT_EQ(result.Error.Str(), "The target already holds data (Samples: 1 row(s), Table1: 1 row(s)); it is "
                                  "replaced only when asked to. Nothing was copied.");
    {
        CDatabase db;
        db.OpenEx(ZenConnectStringForLocation(target.c_str()), CDatabase::openReadOnly);
        const CStationTableChecksum after = ZenStationTableChecksum(db, "Samples");
        EXPECT_EQ(after.Rows, 1);
        EXPECT_EQ(after.Checksum, samplesBefore.Checksum);
    }

    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), ZENCOPY_Replace, result))
        << result.Error.Str();
    EXPECT_TRUE(result.TargetHeldData);
    ExpectSameTables(source, target);
}

TEST_F(StationCopyTest, ANewTargetOfAnotherVersionHoldsNoDataAndTakesTheSourcesVersion)
{
    const std::string source = MakeSource(9);
    const std::string target = TargetLocation("target.db");
    CString error;
    ASSERT_TRUE(ZenCreateDatabaseFile(target.c_str(), 1, 7, &error)) << error.Str();
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    EXPECT_FALSE(result.TargetHeldData);
    EXPECT_FALSE(result.TargetCreated);
    ExpectSameTables(source, target);
}

TEST_F(StationCopyTest, AFailureMidCopyLeavesNoFileItCreatedAndAnExistingTargetAsItWas)
{
    const std::string source = MakeSource();
    // Longer than the column's 20 characters: the target refuses the row
    // after the tables before IndentsRun were written.
    Execute(source, {"UPDATE IndentsRun SET [Hardness unit] = 'HV1 (much too long a unit)' WHERE IndentID = 250"});
    const std::string before = zentest::ReadFileText(source);

    const std::string created = TargetLocation("new.db");
    CStationCopyResult result;
    EXPECT_FALSE(ZenCopyStationDatabase(source.c_str(), created.c_str(), 0, result));
    EXPECT_FALSE(result.Done);
    EXPECT_TRUE(result.TargetCreated);
    EXPECT_NE(result.Error.Find("The text for column Hardness unit of table IndentsRun is 26 characters long; the "
                                "column holds at most 20 (VARCHAR(20))."),
              -1)
        << result.Error.Str();
    ASSERT_GE(result.Tables.size(), 6u); // the tables before it were copied, then undone
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(created + suffix)) << suffix;

    const std::string existing = TargetLocation("existing.db");
    CString error;
    ASSERT_TRUE(ZenCreateDatabaseFile(existing.c_str(), 1, 7, &error)) << error.Str();
    const CTableRows registration = ReadTable(existing, "Registration");
    const CTableRows samples = ReadTable(existing, "Samples", "SampleID");
    EXPECT_FALSE(ZenCopyStationDatabase(source.c_str(), existing.c_str(), 0, result));
    EXPECT_FALSE(result.TargetCreated);
    ASSERT_TRUE(fs::exists(existing));
    const CTableRows samplesAfter = ReadTable(existing, "Samples", "SampleID");
    EXPECT_EQ(samplesAfter.columns, samples.columns); // still 1.7: no Deleted column anywhere, Trace at the end
    EXPECT_TRUE(samplesAfter.rows.empty());
    EXPECT_TRUE(ReadTable(existing, "Registration").rows == registration.rows);
    EXPECT_EQ(ReadTable(existing, "SystemTable").rows[0][1].GetInteger(), 7);

    EXPECT_EQ(zentest::ReadFileText(source), before);
}

TEST_F(StationCopyTest, ATableThatDoesNotMatchAfterWritingUndoesTheWholeCopy)
{
    // The source's user table holds its role as text: the target's integer
    // column makes "02" the number 2, which is not what was read.
    const std::string source = MakeSource();
    Execute(source, {"DROP TABLE Table1", "CREATE TABLE Table1 (Field0 VARCHAR(255), Field1 VARCHAR(255), Field2 TEXT)",
                     "INSERT INTO Table1 (Field0, Field1, Field2) VALUES ('a', 'b', '02')"});
    const std::string target = TargetLocation("target.db");
    CStationCopyResult result;
    EXPECT_FALSE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result));
    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Error.Str(), "The copy does not match the source in table(s) Table1; nothing was copied.");
    ASSERT_EQ(result.Tables.size(), std::size(kTables) + 4); // and the trail and signature tables
    for (const CStationTableCopy& copy : result.Tables) {
        EXPECT_EQ(copy.Match, copy.Table != "Table1") << copy.Table.Str();
        EXPECT_EQ(copy.RowsRead, copy.RowsWritten) << copy.Table.Str();
        EXPECT_EQ(copy.TargetChecksum.GetLength(), 32) << copy.Table.Str();
    }
    EXPECT_FALSE(fs::exists(target));
}

struct CChange {
    const char* what;
    const char* table;
    const char* statement;
};

// Each change makes one value differ from the source, a little.
const CChange kChanges[] = {
    {"a double by its last bit", "Patterns",
     "UPDATE Patterns SET TestLoad = 0.33333333333333337 WHERE PatternID = 2"},
    {"an empty text into NULL", "Samples", "UPDATE Samples SET Customer = NULL WHERE SampleID = 3"},
    {"NULL into an empty text", "Samples", "UPDATE Samples SET Material = '' WHERE SampleID = 3"},
    {"one byte of a trace", "Samples", "UPDATE Samples SET Trace = X'00FF00107F80FE01' WHERE SampleID = 3"},
    {"an empty trace into NULL", "Samples", "UPDATE Samples SET Trace = NULL WHERE SampleID = 17"},
    {"a date by a second", "Samples",
     "UPDATE Samples SET RegistrationDate = '2024-05-17 08:30:01' WHERE SampleID = 3"},
    {"a flag", "Samples", "UPDATE Samples SET Signed = 0 WHERE SampleID = 3"},
    {"a key", "IndentsRun", "UPDATE IndentsRun SET IndentID = 251 WHERE IndentID = 250"},
    {"the letter case of a text", "Samples", "UPDATE Samples SET UserSampleID = 's-40' WHERE SampleID = 40"},
    {"a third equal row", "IndentType",
     "INSERT INTO IndentType (PatternID, XPos, YPos, TestLoad) VALUES (2, 0.5, -0.25, 300.0)"},
    {"a row less", "DefaultRoutineToUse", "DELETE FROM DefaultRoutineToUse"},
    {"an integer by one", "Table1", "UPDATE Table1 SET Field2 = 3"},
    {"a blank after a text", "Table1", "UPDATE Table1 SET Field0 = 'enc-name '"},
};

TEST_F(StationCopyTest, TheChecksumSeesEveryChangedValueButNotTheOrderOfRowsWithoutKey)
{
    const std::string source = MakeSource();
    const std::string target = TargetLocation("target.db");
    CStationCopyResult result;
    ASSERT_TRUE(ZenCopyStationDatabase(source.c_str(), target.c_str(), 0, result)) << result.Error.Str();
    const auto checksum = [&](const char* table) {
        CDatabase db;
        db.OpenEx(ZenConnectStringForLocation(target.c_str()), CDatabase::openReadOnly);
        return ZenStationTableChecksum(db, table).Checksum.Str();
    };
    const auto copied = [&](const char* table) {
        for (const CStationTableCopy& copy : result.Tables)
            if (copy.Table == table)
                return copy.SourceChecksum.Str();
        return std::string();
    };
    for (const char* table : kTables)
        EXPECT_EQ(checksum(table), copied(table)) << table;

    // The rows of a table without a key in another order: the same checksum.
    Execute(target, {"DELETE FROM RegistrationDescriptions WHERE Control = 'WorkOrder'",
                     "INSERT INTO RegistrationDescriptions (Control, Description) VALUES ('WorkOrder', 'WorkOrder')"});
    EXPECT_EQ(checksum("RegistrationDescriptions"), copied("RegistrationDescriptions"));

    // Each change inside a transaction of the target's own, undone after
    // the checksum was taken through the same connection.
    CDatabase db;
    db.OpenEx(ZenConnectStringForLocation(target.c_str()), CDatabase::noOdbcDialog);
    for (const CChange& change : kChanges) {
        db.BeginTrans();
        db.ExecuteSQL(change.statement);
        EXPECT_NE(ZenStationTableChecksum(db, change.table).Checksum.Str(), copied(change.table)) << change.what;
        db.Rollback();
        EXPECT_EQ(ZenStationTableChecksum(db, change.table).Checksum.Str(), copied(change.table)) << change.what;
    }
}

TEST_F(StationCopyTest, RefusalsNameTheirReasonAndCreateNothing)
{
    const std::string source = MakeSource();
    const std::string notStation = m_dir.File("other.db");
    CDatabase::CreateDatabase(ZenConnectStringForLocation(notStation.c_str()));
    Execute(notStation, {"CREATE TABLE SystemTable (MajorVersion INTEGER, MinorVersion INTEGER)"});
    const std::string old = MakeSource(9, "old.db");
    Execute(old, {"UPDATE SystemTable SET MinorVersion = 5"});

    struct CRefusal {
        std::string source;
        std::string target;
        std::string error;
    };
    const CRefusal refusals[] = {
        {source, source, "The source and the target are the same database."},
        {source, m_dir.File("./source.db"), "The source and the target are the same database."},
        {notStation, TargetLocation("t1.db"),
         "The source holds no schema version (SystemTable has no row); it is no station database."},
        {old, TargetLocation("t2.db"), "The source has schema version 1.5; versions 1.6 to 1.9 can be copied."},
        {m_dir.File("missing.db"), TargetLocation("t3.db"), "missing.db"},
        {source, m_dir.File("no-such-folder/t4.db"), "t4.db"},
        {source, "", "Both a source and a target must be given."},
    };
    for (const CRefusal& refusal : refusals) {
        CStationCopyResult result;
        EXPECT_FALSE(ZenCopyStationDatabase(refusal.source.c_str(), refusal.target.c_str(), 0, result))
            << refusal.error;
        EXPECT_NE(result.Error.Find(refusal.error.c_str()), -1) << result.Error.Str();
    }
    for (const char* name : {"t1.db", "t2.db", "t3.db"})
        EXPECT_FALSE(fs::exists(m_dir.File(name))) << name;
}

struct CLocationCase {
    const char* location;
    const char* connect; // nullptr: as given
    const char* masked;  // nullptr: as given
};

const CLocationCase kLocations[] = {
    {"/data/zen.db", "Dbq=/data/zen.db;", nullptr},
    {"/data/a;b=c.db", "Dbq={/data/a;b=c.db};", nullptr},
    {"./x=1;.db", "Dbq={./x=1;.db};", nullptr},
    {"postgresql://bob:s3cret@db.lab:5432/zen", nullptr, "postgresql://bob:***@db.lab:5432/zen"},
    {"postgres://bob@db.lab/zen?sslmode=require&password=p@ss", nullptr,
     "postgres://bob@db.lab/zen?sslmode=require&password=***"},
    {"postgresql://db.lab/zen", nullptr, nullptr},
    {"Dbq=/data/zen.db;", nullptr, nullptr},
    {"ENGINE=postgres;HOST=db.lab;UID=bob;PWD={se;cr}}et};DATABASE=zen", nullptr,
     "ENGINE=postgres;HOST=db.lab;UID=bob;PWD=***;DATABASE=zen"},
    {"ENGINE=postgres; Password = open sesame ; HOST=db", nullptr, "ENGINE=postgres; Password = *** ; HOST=db"},
    {"ENGINE=postgres;PASSWORD=;HOST=db", nullptr, nullptr},
};

TEST(StationCopyLocation, PathsBecomeConnectionStringsAndPasswordsAreMasked)
{
    for (const CLocationCase& c : kLocations) {
        EXPECT_EQ(ZenConnectStringForLocation(c.location).Str(), c.connect ? c.connect : c.location) << c.location;
        EXPECT_EQ(ZenMaskLocation(c.location).Str(), c.masked ? c.masked : c.location) << c.location;
    }
    // A file name that begins with a letter and a '=' before any '/' reads as
    // a pair; written with a folder it is a file.
    EXPECT_FALSE(ZenLocationIsFilePath("Dbq=x;.db"));
    EXPECT_TRUE(ZenLocationIsFilePath("./Dbq=x;.db"));
    EXPECT_TRUE(ZenLocationIsFilePath("zen.db"));
    EXPECT_FALSE(ZenLocationIsFilePath(" postgresql://db/zen"));
}

} // namespace
