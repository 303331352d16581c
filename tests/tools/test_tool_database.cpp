// zendb as a process: usage errors and help on every level, creating files
// at each schema version and upgrading them, users (login, roles, refusals)
// and registration fields (visibility, order, descriptions).
#include "ToolTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace zentest {
namespace {

TEST(ToolUsage, UsageErrorsExitTwoWithAMessage)
{
    CTempDir dir;
    const std::string db = dir.File("x.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"no-such-command"},
        {"init"},                                            // FILE missing
        {"init", dir.File("y.db"), "--schema-version", "1.5"},
        {"--db", db, "--format", "xml", "info"},
        {"--db", db, "samples", "show"},                     // ID missing
        {"--db", db, "samples", "list", "--view", "yesterday"},
        {"--db", db, "samples", "list", "--measured-from", "2024-13-01"},
        {"--db", db, "samples", "list", "--where", "NoSuchField=1"},
        {"--db", db, "samples", "list", "--where", "Customer="},  // empty search text
        {"--db", db, "samples", "register", "S-1", "--pattern", "a", "--routine", "b"},
        {"--db", db, "samples", "register", "S-1", "--count", "0"},
        {"--db", db, "users", "add", "bob", "--role", "emperor"},
        {"--db", db, "fields", "move", "WorkOrder", "99"},
        {"--db", db, "report", "S-1", "--out", "report.txt"},
        {"--db", db, "evaluate", "S-1", "--run", "0"},
        {"--db", db, "patterns", "add", "P", "--set", "NrOfIndents=many"},
    };
    for (const auto& args : cases) {
        const CRun run = RunZendb(args);
        std::string command;
        for (const std::string& arg : args)
            command += " " + arg;
        EXPECT_EQ(run.status, 2) << "zendb" << command << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << command;
        EXPECT_TRUE(run.out.empty()) << command << ": " << run.out;
    }
}

TEST(ToolUsage, HelpOnEveryLevel)
{
    const std::vector<std::vector<std::string>> levels = {
        {"--help"}, {"init", "--help"}, {"samples", "--help"}, {"samples", "register", "--help"},
        {"samples", "list", "--help"}, {"runs", "import", "--help"}, {"evaluate", "--help"},
        {"report", "--help"}, {"patterns", "add", "--help"}, {"users", "--help"}, {"fields", "move", "--help"},
        {"demo", "--help"}, {"gui", "--help"},
    };
    for (const auto& args : levels) {
        const CRun run = RunZendb(args);
        EXPECT_EQ(run.status, 0) << args.front() << ": " << run.err;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << args.front() << ": " << run.out;
    }
    const CRun version = RunZendb({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zendb ", 0), 0u) << version.out;
}

TEST(ToolUsage, FailedOperationsExitOneWithOneLine)
{
    CTempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--db", dir.File("missing.db"), "info"},
        {"init", dir.Path().string()},                      // a folder, not a new file
    };
    for (const auto& args : cases) {
        const CRun run = RunZendb(args);
        EXPECT_EQ(run.status, 1) << args.back() << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("zendb: ", 0), 0u) << run.err;
    }
    // Not a database at all.
    WriteFileText(dir.File("text.db"), "hello\n");
    const CRun garbage = RunZendb({"--db", dir.File("text.db"), "info"});
    EXPECT_EQ(garbage.status, 1) << garbage.err;
}

TEST(ToolDatabase, InitAtEachVersionAndUpgrade)
{
    CTempDir dir;
    for (const char* version : {"1.6", "1.7", "1.8", "1.9"}) {
        const std::string db = dir.File(std::string("v") + version + ".db");
        const CRun init = RunZendb({"--format", "json", "init", db, "--schema-version", version});
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_EQ(nlohmann::json::parse(init.out)["SchemaVersion"], version);

        const CRun upgrade = RunZendb({"--db", db, "--format", "json", "upgrade"});
        ASSERT_EQ(upgrade.status, 0) << upgrade.err;
        const auto result = nlohmann::json::parse(upgrade.out);
        EXPECT_EQ(result["PreviousSchemaVersion"], version);
        EXPECT_EQ(result["SchemaVersion"], "1.9");
        EXPECT_EQ(result["Upgraded"], std::string(version) != "1.9");
        EXPECT_TRUE(upgrade.err.empty()) << upgrade.err;

        const CRun again = RunZendb({"--db", db, "upgrade"});
        EXPECT_NE(again.out.find("nothing to upgrade"), std::string::npos) << again.out;
    }
    // An existing file is never overwritten.
    const CRun twice = RunZendb({"init", dir.File("v1.9.db")});
    EXPECT_EQ(twice.status, 1);
}

TEST(ToolDatabase, InfoCountsWhatTheFileHolds)
{
    CTempDir dir;
    const std::string db = dir.File("info.db");
    ASSERT_EQ(RunZendb({"init", db, "--admin", "boss", "--password", "s3cret"}).status, 0);
    ASSERT_EQ(RunZendb({"--db", db, "--user", "boss", "samples", "register", "I-1"}, {{"ZEN_PASSWORD", "s3cret"}})
                  .status,
              0);
    const CRun info = RunZendb({"--db", db, "--format", "json", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto json = nlohmann::json::parse(info.out);
    EXPECT_EQ(json["SchemaVersion"], "1.9");
    EXPECT_EQ(json["Samples"], 1);
    EXPECT_EQ(json["Users"], 1);
    EXPECT_EQ(json["RegistrationFields"], 27);
    EXPECT_EQ(json["VisibleRegistrationFields"], 8);
    EXPECT_EQ(std::filesystem::path(json["Path"].get<std::string>()), std::filesystem::path(db));
}

// File names with the characters of a connection string: the tool creates,
// opens and reports exactly that file.
TEST(ToolDatabase, FileNamesWithConnectionStringCharacters)
{
    CTempDir dir;
    for (const char* name : {"a;b.db", "}x{.db", "k=v;Dbq=other.db;.db", " lead.db"}) {
        const std::string db = dir.File(name);
        const CRun init = RunZendb({"init", db});
        ASSERT_EQ(init.status, 0) << name << ": " << init.err;
        ASSERT_EQ(RunZendb({"--db", db, "samples", "register", "S-1"}).status, 0) << name;
        const CRun info = RunZendb({"--db", db, "--format", "json", "info"});
        ASSERT_EQ(info.status, 0) << name << ": " << info.err;
        const auto json = nlohmann::json::parse(info.out);
        EXPECT_EQ(json["Samples"], 1) << name;
        EXPECT_EQ(std::filesystem::path(json["Path"].get<std::string>()), std::filesystem::path(db));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.db")));
}

TEST(ToolDatabase, StationConfigurationNamesTheDefaultFile)
{
    CTempDir dir;
    const std::string db = dir.File("configured.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=" + db + "\n");
    const CRun info = RunZendb({"--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Path"], db);
}

// A server named by the station configuration is the database of every
// command; --db names another (a file given is the one opened). The password
// of a connection string shows as "***" in every text, also when the server
// cannot be reached (nothing listens on port 1).
TEST(ToolDatabase, AServerInTheStationConfigurationIsOpenedAndAFileGivenIsTheOneOpened)
{
    CTempDir dir;
    const std::string db = dir.File("given.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=" + db +
                              "\nServer=postgresql://zen:geheim@127.0.0.1:1/zen\n");
    struct CCase {
        std::vector<std::string> args;
        std::string shown;
    };
    const std::vector<CCase> cases = {
        {{"info"}, "postgresql://zen:***@127.0.0.1:1/zen"},
        {{"samples", "list"}, "postgresql://zen:***@127.0.0.1:1/zen"},
        {{"check"}, "postgresql://zen:***@127.0.0.1:1/zen"},
        {{"upgrade"}, "postgresql://zen:***@127.0.0.1:1/zen"},
        {{"--db", "host=127.0.0.1 port=1 user=zen password=geheim dbname=zen", "info"},
         "host=127.0.0.1 port=1 user=zen password=*** dbname=zen"},
        {{"--db", "postgresql://zen:geheim@127.0.0.1:1/zen", "audit", "verify"},
         "postgresql://zen:***@127.0.0.1:1/zen"},
    };
    for (const CCase& c : cases) {
        const CRun run = RunZendb(c.args, {{"ZEN_CONFIG", config}});
        EXPECT_EQ(run.status, 1) << c.args.front() << ": " << run.err;
        EXPECT_EQ(run.err.rfind("zendb: cannot open database '" + c.shown + "': ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find("geheim"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("geheim"), std::string::npos) << run.out;
    }
    // With --db the file given is opened, not the configured server.
    const CRun info = RunZendb({"--db", db, "--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Path"], db);
}

TEST(ToolDatabase, UnreadableStationConfigurationIsAnErrorNamingTheFile)
{
    CTempDir dir;
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=/M\xfcller.db\n");
    const CRun info = RunZendb({"--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find("The station configuration file '" + config +
                            "' cannot be read: it is not UTF-8 text (line 2)."),
              std::string::npos)
        << info.err;
}

// init, info and check on each engine: the same counts, a clean check, and a
// second init of the same database refused with the database unchanged.
class ToolDatabaseEngines : public CEngineTool<CToolFixture> {};

TEST_P(ToolDatabaseEngines, InitInfoAndCheck)
{
    Ok({"samples", "register", "I-1"});
    const nlohmann::json info = Json({"info"});
    EXPECT_EQ(info["SchemaVersion"], "1.9");
    EXPECT_EQ(info["Samples"], 1);
    EXPECT_EQ(info["Users"], 0);
    EXPECT_EQ(info["RegistrationFields"], 27);
    EXPECT_EQ(info["VisibleRegistrationFields"], 8);
    EXPECT_EQ(info["FileSize"].is_null(), !Quirks().databaseIsFile) << info.dump();

    const CRun check = Zendb({"check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, m_db + ": ok\n");

    const CRun again = RunZendb({"--db", m_db, "init"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("it is not overwritten"), std::string::npos) << again.err;
    EXPECT_EQ(Json({"info"})["Samples"], 1);
}

TEST_P(ToolDatabaseEngines, InitWithAnAdministratorWhoLogsIn)
{
    const CTestDatabase fresh(Engine());
    const std::string db = fresh.Engine() == ETestEngine::Sqlite ? m_dir.File("admin.db") : fresh.ConnectString().Str();
    const CRun init = RunZendb({"--db", db, "--format", "json", "init", "--admin", "boss"}, {{"ZEN_PASSWORD", "s3cret"}});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(nlohmann::json::parse(init.out)["Administrator"], "boss");
    const CRun info = RunZendb({"--db", db, "--user", "boss", "--format", "json", "info"}, {{"ZEN_PASSWORD", "s3cret"}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Role"], "administrator");
    EXPECT_EQ(RunZendb({"--db", db, "--user", "boss", "info"}, {{"ZEN_PASSWORD", "wrong"}}).status, 1);
}

ZEN_TOOL_ENGINES(ToolDatabaseEngines);

// A server database: created at each schema version; an older one is not
// read (no private copy to upgrade it in) and is upgraded only with
// --no-backup, its backup being the server's own; backup refuses.
TEST(ToolDatabase, ServerAtEachVersionUpgradesOnlyWithConsent_ServerOnly)
{
    ZEN_REQUIRE_ENGINE(ETestEngine::PostgreSql);
    for (const std::string version : {"1.6", "1.7", "1.8", "1.9"}) {
        const CTestDatabase server(ETestEngine::PostgreSql);
        const std::string db = server.ConnectString().Str();
        const CRun init = RunZendb({"--db", db, "--format", "json", "init", "--schema-version", version});
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_EQ(nlohmann::json::parse(init.out)["SchemaVersion"], version);
        if (version != "1.9") {
            const CRun info = RunZendb({"--db", db, "info"});
            EXPECT_EQ(info.status, 1);
            EXPECT_EQ(info.err, "zendb: the server database '" + db + "' has schema version " + version +
                                    "; zendb reads a server database only at 1.9: 'zendb upgrade' would bring it "
                                    "to 1.9 (stations of an older version cannot open it after that)\n");
            const CRun refused = RunZendb({"--db", db, "upgrade"});
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.err, "zendb: '" + db + "' is a server database at schema " + version +
                                       "; zendb keeps no copy of a server database: take the server's backup "
                                       "(pg_dump), then upgrade with --no-backup\n");
        }
        const CRun upgrade = RunZendb({"--db", db, "--format", "json", "upgrade", "--no-backup"});
        ASSERT_EQ(upgrade.status, 0) << upgrade.err;
        const auto result = nlohmann::json::parse(upgrade.out);
        EXPECT_EQ(result["PreviousSchemaVersion"], version);
        EXPECT_EQ(result["SchemaVersion"], "1.9");
        EXPECT_EQ(result["Upgraded"], version != "1.9");
        EXPECT_TRUE(result["Backup"].is_null());
        EXPECT_TRUE(result["UniqueSampleIDs"].get<bool>());
        EXPECT_EQ(RunZendb({"--db", db, "--format", "json", "info"}).status, 0);

        const CRun backup = RunZendb({"--db", db, "backup", "/tmp/never-written.db"});
        EXPECT_EQ(backup.status, 1);
        EXPECT_EQ(backup.err, "zendb: '" + db + "' is a server database: its backups are the server's own "
                                                "(pg_dump); 'zendb copy' copies it into a station file\n");
    }
}

// --no-backup belongs to servers: a file is always copied first.
TEST(ToolDatabase, NoBackupIsRefusedForAFile_FileOnly)
{
    CTempDir dir;
    const std::string db = dir.File("old.db");
    ASSERT_EQ(RunZendb({"init", db, "--schema-version", "1.8"}).status, 0);
    const CRun run = RunZendb({"--db", db, "upgrade", "--no-backup"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zendb: --no-backup is for server databases: a file is always copied before its upgrade\n");
}

// A password in the connection string is never shown: not in the output,
// not in an error, and the station configuration may name the server.
TEST(ToolDatabase, ServerWithPasswordAndConfiguredServer_ServerOnly)
{
    ZEN_REQUIRE_ENGINE(ETestEngine::PostgreSql);
    const CTestDatabase server(ETestEngine::PostgreSql);
    const char* password = std::getenv("PGPASSWORD");
    ASSERT_NE(password, nullptr) << "the test server's password (PGPASSWORD)";
    const std::string db = server.ConnectString().Str() + " password=" + password;
    const std::string shown = server.ConnectString().Str() + " password=***";
    const CRun init = RunZendb({"--db", db, "init"});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out, "created " + shown + " (schema 1.9)\n");
    const CRun info = RunZendb({"--db", db, "--format", "json", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Path"], shown);
    EXPECT_EQ((init.out + init.err + info.out + info.err).find(password), std::string::npos);

    CTempDir dir;
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nServer=" + db + "\n");
    const CRun registered = RunZendb({"samples", "register", "CFG-1"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(registered.status, 0) << registered.err;
    const CRun listed = RunZendb({"--format", "json", "samples", "list"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(nlohmann::json::parse(listed.out)[0]["UserSampleID"], "CFG-1");
}

class ToolUsers : public CToolFixture {
protected:
    void SetUp() override
    {
        m_db = m_dir.File("users.db");
        ASSERT_EQ(RunZendb({"init", m_db, "--admin", "boss", "--password", "s3cret"}).status, 0);
    }
    std::vector<std::string> Admin(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--user", "boss", "--password", "s3cret"});
        return args;
    }
};

TEST_F(ToolUsers, AdministrationNeedsTheAdministratorsLogin)
{
    const CRun anonymous = Zendb({"users", "add", "ana", "--new-password", "pw"});
    EXPECT_EQ(anonymous.status, 1);
    EXPECT_NE(anonymous.err.find("administrator"), std::string::npos) << anonymous.err;

    const CRun wrong = Zendb({"--user", "boss", "--password", "nope", "info"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("login failed"), std::string::npos) << wrong.err;

    // The password may come from the environment.
    const CRun fromEnv = Zendb({"--user", "boss", "info"}, {{"ZEN_PASSWORD", "s3cret"}});
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;

    Ok(Admin({"users", "add", "ana", "--new-password", "pw", "--role", "operator"}));
    const CRun operatorAdds = Zendb({"--user", "ana", "--password", "pw", "users", "add", "eve",
                                     "--new-password", "x"});
    EXPECT_EQ(operatorAdds.status, 1);
    EXPECT_NE(operatorAdds.err.find("administrator"), std::string::npos) << operatorAdds.err;
}

TEST_F(ToolUsers, AddListChangeAndDelete)
{
    Ok(Admin({"users", "add", "ana", "--new-password", "pw", "--role", "supervisor"}));
    EXPECT_EQ(Zendb(Admin({"users", "add", "ana", "--new-password", "pw"})).status, 1);   // exists

    auto users = Json({"users", "list"});
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]["Name"], "ana");
    EXPECT_EQ(users[0]["Role"], 1);
    EXPECT_EQ(users[1]["Name"], "boss");
    EXPECT_EQ(users[1]["RoleName"], "administrator");

    Ok(Admin({"users", "passwd", "ana", "--new-password", "new"}));
    EXPECT_EQ(Zendb({"--user", "ana", "--password", "pw", "info"}).status, 1);
    EXPECT_EQ(Zendb({"--user", "ana", "--password", "new", "info"}).status, 0);

    // The last administrator stays.
    const CRun last = Zendb(Admin({"users", "delete", "boss"}));
    EXPECT_EQ(last.status, 1);
    EXPECT_NE(last.err.find("last administrator"), std::string::npos) << last.err;
    EXPECT_EQ(Zendb(Admin({"users", "role", "boss", "operator"})).status, 1);

    EXPECT_EQ(Zendb(Admin({"users", "delete", "nobody"})).status, 1);
    Ok(Admin({"users", "delete", "ana"}));
    users = Json({"users", "list"});
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["Name"], "boss");
}

TEST_F(ToolUsers, InitWithAnAdminAtAnOldVersionKeepsTheVersion)
{
    const std::string old = m_dir.File("old.db");
    ASSERT_EQ(RunZendb({"init", old, "--schema-version", "1.7", "--admin", "root", "--password", "pw"}).status, 0);
    const CRun upgrade = RunZendb({"--db", old, "--user", "root", "--password", "pw", "--format", "json", "upgrade"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_EQ(nlohmann::json::parse(upgrade.out)["PreviousSchemaVersion"], "1.7");
}

TEST_F(ToolUsers, FieldsShowHideMoveDescribe)
{
    auto fields = Json({"fields", "list"});
    ASSERT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields[0]["Control"], "WorkOrder");
    EXPECT_EQ(fields[8]["Control"], "CustomField1");
    EXPECT_EQ(fields[8]["Visible"], false);

    // Changing fields needs the administrator's login.
    Ok(Admin({"fields", "show", "customfield1"}));           // any letter case
    Ok(Admin({"fields", "describe", "CustomField1", "Heat lot"}));
    Ok(Admin({"fields", "hide", "Detail"}));
    const CRun moved = Zendb(Admin({"fields", "move", "Heat lot", "0"}));   // by its description
    ASSERT_EQ(moved.status, 0) << moved.err;
    // Moving shifts the date fields away from the positions the dialog expects.
    EXPECT_NE(moved.err.find("positions 5 and 6"), std::string::npos) << moved.err;

    fields = Json({"fields", "list"});
    EXPECT_EQ(fields[0]["Control"], "CustomField1");
    EXPECT_EQ(fields[0]["Visible"], true);
    EXPECT_EQ(fields[0]["Description"], "Heat lot");
    EXPECT_EQ(fields[1]["Control"], "WorkOrder");
    EXPECT_EQ(fields[3]["Control"], "Detail");
    EXPECT_EQ(fields[3]["Visible"], false);
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]["DisplayOrder"], static_cast<int>(i));

    EXPECT_EQ(Zendb(Admin({"fields", "show", "NoSuchField"})).status, 2);
}

} // namespace
} // namespace zentest
