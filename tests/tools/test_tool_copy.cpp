// zendb copy as a process: the report per table in each format, a target
// with data refused and replaced with --replace, a target that finds no room
// or cannot be created leaving nothing, passwords of connection strings
// never shown, and the usage. Targets come from Target alone, so the tests
// can run against another engine.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zentest {
namespace {

namespace fs = std::filesystem;

const char* const kTables[] = {"Samples",      "Patterns",       "IndentType",          "RoutineTypes",
                               "RoutineProfile", "SampleProfilesRun", "IndentsRun",       "SystemTable",
                               "Table1",       "Registration",   "RegistrationDescriptions",
                               "DefaultProfileToUse", "DefaultRoutineToUse",
                               // Beside the schema: the audit trail and the signatures.
                               "AuditTrail", "AuditTrailHead", "SampleSignatures", "SampleRevisions"};

class ToolCopy : public CToolFixture {
protected:
    void SetUp() override
    {
        CToolFixture::SetUp();
        Ok({"patterns", "add", "CHD", "--preset", "case-hardening"});
        Ok({"samples", "register", "C-1", "--count", "3"});
        ExecuteOn(m_db, {"UPDATE Samples SET Trace = X'00010203FF00', Customer = 'Müller & \"Söhne\" ''GmbH'''",
                         "INSERT INTO SampleProfilesRun (ProfileID, SampleID, ProfileNr, ProfileName) VALUES "
                         "(70, 1, 1, 'Profil')",
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                         "INSERT INTO IndentsRun (ProfileID, D1, D2, Hardness, Objective) "
                         "SELECT 70, i * 0.125, i / 3.0, 550.5 - i, 'objective ' || i FROM n"});
    }

    // Where a copy goes: the one place that decides the target's engine.
    std::string Target(const std::string& name) const { return m_dir.File(name); }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(ToolCopy, ReportsEveryTableWithBothChecksumsAndLeavesTheSourceAsItWas)
{
    const std::string before = ReadFileText(m_db);
    const std::string target = Target("copy.db");
    const CRun run = RunZendb({"copy", m_db, target});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2 + std::size(kTables) + 1) << run.out;
    EXPECT_EQ(lines[0].substr(0, 5), "Table");
    for (size_t i = 0; i < std::size(kTables); ++i) {
        std::istringstream row(lines[2 + i]);
        std::string table, read, written, source, copied, match;
        row >> table >> read >> written >> source >> copied >> match;
        EXPECT_EQ(table, kTables[i]);
        EXPECT_EQ(read, written) << table;
        EXPECT_EQ(source.size(), 32u) << table;
        EXPECT_EQ(source, copied) << table;
        EXPECT_EQ(match, "yes") << table;
    }
    EXPECT_EQ(lines.back(), "copied " + m_db + " to " + target + " (schema 1.9, 17 tables, 465 rows; every table checked)");
    EXPECT_EQ(ReadFileText(m_db), before);

    // The copy is a station database like the source.
    const CRun info = RunZendb({"--db", target, "--format", "json", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json counts = nlohmann::json::parse(info.out);
    EXPECT_EQ(counts["Samples"], 3);
    EXPECT_EQ(counts["Patterns"], 1);
    EXPECT_EQ(counts["MadeIndents"], 400);
    const CRun samples = RunZendb({"--db", target, "samples", "register", "C-4"});
    EXPECT_EQ(samples.status, 0) << samples.err;
}

TEST_F(ToolCopy, JsonTellsEachTableAndTheCopy)
{
    const std::string target = Target("copy.db");
    const CRun run = RunZendb({"--format", "json", "copy", m_db, target});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["Source"], m_db);
    EXPECT_EQ(report["Target"], target);
    EXPECT_EQ(report["SchemaVersion"], "1.9");
    EXPECT_EQ(report["TargetCreated"], true);
    EXPECT_EQ(report["Replaced"], false);
    EXPECT_EQ(report["Copied"], true);
    ASSERT_EQ(report["Tables"].size(), std::size(kTables));
    for (size_t i = 0; i < std::size(kTables); ++i) {
        const nlohmann::json& table = report["Tables"][i];
        EXPECT_EQ(table["Table"], kTables[i]);
        EXPECT_EQ(table["RowsRead"], table["RowsWritten"]);
        EXPECT_EQ(table["SourceChecksum"], table["TargetChecksum"]);
        EXPECT_EQ(table["Match"], true);
    }
    EXPECT_EQ(report["Tables"][6]["RowsRead"], 400);
}

TEST_F(ToolCopy, ATargetWithDataIsRefusedWithoutSuccessAndReplacedWithReplace)
{
    const std::string target = Target("copy.db");
    ASSERT_EQ(RunZendb({"copy", m_db, target}).status, 0);
    Ok({"samples", "register", "C-9"});

    const CRun refused = RunZendb({"copy", m_db, target});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "zendb: cannot copy " + m_db + " to " + target +
                               ": The target already holds data (Samples: 3 row(s), Patterns: 1 row(s), "
                               "SampleProfilesRun: 1 row(s), IndentsRun: 400 row(s)); it is replaced only when "
                               "asked to. Nothing was copied. Give --replace to replace what the target holds.\n");

    const CRun replaced = RunZendb({"--format", "json", "copy", "--replace", m_db, target});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    const nlohmann::json report = nlohmann::json::parse(replaced.out);
    EXPECT_EQ(report["Replaced"], true);
    EXPECT_EQ(report["Tables"][0]["RowsWritten"], 4);
    const CRun list = RunZendb({"--db", target, "--format", "json", "samples", "list", "--limit", "0"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out).size(), 4u);
}

TEST_F(ToolCopy, AMismatchShowsTheTablesAndCopiesNothing)
{
    // The user table with its role as text: the target's integer column
    // turns "02" into the number 2. The source has a user then, so the copy
    // needs the login of its administrator.
    const std::map<std::string, std::optional<std::string>> login = {{"ZEN_NEW_PASSWORD", "pw"},
                                                                     {"ZEN_PASSWORD", "pw"}};
    ASSERT_EQ(Zendb({"users", "add", "boss", "--role", "administrator"}, login).status, 0);
    ExecuteOn(m_db, {"ALTER TABLE Table1 RENAME TO Users0",
                     "CREATE TABLE Table1 (Field0 VARCHAR(255), Field1 VARCHAR(255), Field2 TEXT)",
                     "INSERT INTO Table1 (Field0, Field1, Field2) SELECT Field0, Field1, '0' || Field2 FROM Users0",
                     "DROP TABLE Users0"});
    const std::string target = Target("copy.db");
    const CRun run = RunZendb({"--user", "boss", "copy", m_db, target}, login);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendb: cannot copy " + m_db + " to " + target +
                           ": The copy does not match the source in table(s) Table1; nothing was copied.\n");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2 + std::size(kTables)) << run.out;
    EXPECT_EQ(lines[2 + 8].substr(0, 6), "Table1");
    EXPECT_EQ(lines[2 + 8].substr(lines[2 + 8].size() - 2), "no");
    EXPECT_EQ(run.out.find("copied"), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
}

// A file size limit stands for a full disk: the copy fails part way, and
// neither the target nor anything beside it is left.
TEST_F(ToolCopy, ATargetThatFindsNoRoomIsRemovedAgain)
{
    const std::string before = ReadFileText(m_db);
    const std::string target = Target("full.db");
    const CRun run = RunZendbWithFileSizeLimit({"copy", m_db, target}, 48 * 1024);
    if (run.status == kCannotRunAsNobody)
        GTEST_SKIP() << "the file size limit could not be set";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("zendb: cannot copy " + m_db + " to " + target + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no room"), std::string::npos) << run.err;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(target + suffix)) << suffix;
    EXPECT_EQ(ReadFileText(m_db), before);
}

// A folder the user may not write: the target cannot even be created.
TEST_F(ToolCopy, ATargetInAFolderThatCannotBeWrittenIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run zendb as another user";
    char folderTemplate[] = "/tmp/zendb-copy-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const fs::path folder = folderTemplate;
    const std::string source = (folder / "source.db").string();
    fs::copy_file(m_db, source);
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string target = (folder / "copy.db").string();

    const CRun run = RunZendbAsNobody({"copy", source, target}, {{"HOME", "/tmp"}, {"XDG_STATE_HOME", std::nullopt},
                                                                 {"ZEN_CONFIG", std::nullopt}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("zendb: cannot copy " + source + " to " + target + ": "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(target));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(ToolCopy, PasswordsOfConnectionStringsAreNeverShown)
{
    const char* const targets[] = {
        "postgresql://bob:s3cr3t@127.0.0.1:1/zen",
        "postgres://bob@127.0.0.1:1/zen?password=s3cr3t",
        "ENGINE=postgres;HOST=127.0.0.1;PORT=1;UID=bob;PWD={s3;cr3t}",
        "ENGINE=postgres;HOST=127.0.0.1;PORT=1;USER=bob;PASSWORD=s3cr3t",
    };
    for (const char* target : targets) {
        for (const char* format : {"table", "json"}) {
            const CRun run = RunZendb({"--format", format, "copy", m_db, target});
            EXPECT_EQ(run.status, 1) << target;
            EXPECT_EQ(run.out.find("cr3t"), std::string::npos) << run.out;
            EXPECT_EQ(run.err.find("cr3t"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("***"), std::string::npos) << run.err;
        }
    }
}

TEST_F(ToolCopy, UsageErrorsAndHelp)
{
    const CRun help = RunZendb({"copy", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"SOURCE", "TARGET", "--replace", "connection strings", "checksum"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
    EXPECT_NE(RunZendb({"--help"}).out.find("copy"), std::string::npos);

    EXPECT_EQ(RunZendb({"copy", m_db}).status, 2);
    const CRun withDb = RunZendb({"--db", m_db, "copy", m_db, Target("x.db")});
    EXPECT_EQ(withDb.status, 2);
    EXPECT_EQ(withDb.err, "zendb: copy names its databases itself (SOURCE and TARGET); --db is not used\n");
    EXPECT_FALSE(fs::exists(Target("x.db")));
}

} // namespace
} // namespace zentest
