// Language and country codes of the OMSI login: host language codes by exact match, "EN" for
// anything else; countries by the country itself (Qt numbers them differently from the list the
// service layer knows), with the fixed replacements, and "GB" for countries it does not know.
#include <QtTest>

#include "LanguageService.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

// The countries the service layer knows, by their numbers in the older Qt country list it was
// made against (1 to 241), as Qt names them today.
struct ListedCountry
{
    // Serves the completeness check and the row names only; it is never passed to getCountry.
    int number;
    // The value given to getCountry. It is written as Qt's enumerator, so it stays right whatever
    // number Qt gives the country.
    QLocale::Country country;
};

// The numbers rise with gaps at 75, 152 and 238 and end at 240. DroppedCountries supplies these
// three and 241, so an entry moved out of one list must go into the other. That leaves 237 entries
// here.
const ListedCountry ServiceLayerCountries[] = {
    {1, QLocale::Afghanistan}, {2, QLocale::Albania}, {3, QLocale::Algeria}, {4, QLocale::AmericanSamoa},
    {5, QLocale::Andorra}, {6, QLocale::Angola}, {7, QLocale::Anguilla}, {8, QLocale::Antarctica},
    {9, QLocale::AntiguaAndBarbuda}, {10, QLocale::Argentina}, {11, QLocale::Armenia}, {12, QLocale::Aruba},
    {13, QLocale::Australia}, {14, QLocale::Austria}, {15, QLocale::Azerbaijan}, {16, QLocale::Bahamas},
    {17, QLocale::Bahrain}, {18, QLocale::Bangladesh}, {19, QLocale::Barbados}, {20, QLocale::Belarus},
    {21, QLocale::Belgium}, {22, QLocale::Belize}, {23, QLocale::Benin}, {24, QLocale::Bermuda},
    {25, QLocale::Bhutan}, {26, QLocale::Bolivia}, {27, QLocale::BosniaAndHerzegowina}, {28, QLocale::Botswana},
    {29, QLocale::BouvetIsland}, {30, QLocale::Brazil}, {31, QLocale::BritishIndianOceanTerritory},
    {32, QLocale::Brunei}, {33, QLocale::Bulgaria}, {34, QLocale::BurkinaFaso}, {35, QLocale::Burundi},
    {36, QLocale::Cambodia}, {37, QLocale::Cameroon}, {38, QLocale::Canada}, {39, QLocale::CapeVerde},
    {40, QLocale::CaymanIslands}, {41, QLocale::CentralAfricanRepublic}, {42, QLocale::Chad}, {43, QLocale::Chile},
    {44, QLocale::China}, {45, QLocale::ChristmasIsland}, {46, QLocale::CocosIslands}, {47, QLocale::Colombia},
    {48, QLocale::Comoros}, {49, QLocale::DemocraticRepublicOfCongo}, {50, QLocale::PeoplesRepublicOfCongo},
    {51, QLocale::CookIslands}, {52, QLocale::CostaRica}, {53, QLocale::IvoryCoast}, {54, QLocale::Croatia},
    {55, QLocale::Cuba}, {56, QLocale::Cyprus}, {57, QLocale::CzechRepublic}, {58, QLocale::Denmark},
    {59, QLocale::Djibouti}, {60, QLocale::Dominica}, {61, QLocale::DominicanRepublic}, {62, QLocale::EastTimor},
    {63, QLocale::Ecuador}, {64, QLocale::Egypt}, {65, QLocale::ElSalvador}, {66, QLocale::EquatorialGuinea},
    {67, QLocale::Eritrea}, {68, QLocale::Estonia}, {69, QLocale::Ethiopia}, {70, QLocale::FalklandIslands},
    {71, QLocale::FaroeIslands}, {72, QLocale::Fiji}, {73, QLocale::Finland}, {74, QLocale::France},
    {76, QLocale::FrenchGuiana}, {77, QLocale::FrenchPolynesia}, {78, QLocale::FrenchSouthernTerritories},
    {79, QLocale::Gabon}, {80, QLocale::Gambia}, {81, QLocale::Georgia}, {82, QLocale::Germany},
    {83, QLocale::Ghana}, {84, QLocale::Gibraltar}, {85, QLocale::Greece}, {86, QLocale::Greenland},
    {87, QLocale::Grenada}, {88, QLocale::Guadeloupe}, {89, QLocale::Guam}, {90, QLocale::Guatemala},
    {91, QLocale::Guinea}, {92, QLocale::GuineaBissau}, {93, QLocale::Guyana}, {94, QLocale::Haiti},
    {95, QLocale::HeardAndMcDonaldIslands}, {96, QLocale::Honduras}, {97, QLocale::HongKong},
    {98, QLocale::Hungary}, {99, QLocale::Iceland}, {100, QLocale::India}, {101, QLocale::Indonesia},
    {102, QLocale::Iran}, {103, QLocale::Iraq}, {104, QLocale::Ireland}, {105, QLocale::Israel},
    {106, QLocale::Italy}, {107, QLocale::Jamaica}, {108, QLocale::Japan}, {109, QLocale::Jordan},
    {110, QLocale::Kazakhstan}, {111, QLocale::Kenya}, {112, QLocale::Kiribati},
    {113, QLocale::DemocraticRepublicOfKorea}, {114, QLocale::RepublicOfKorea}, {115, QLocale::Kuwait},
    {116, QLocale::Kyrgyzstan}, {117, QLocale::Laos}, {118, QLocale::Latvia}, {119, QLocale::Lebanon},
    {120, QLocale::Lesotho}, {121, QLocale::Liberia}, {122, QLocale::Libya}, {123, QLocale::Liechtenstein},
    {124, QLocale::Lithuania}, {125, QLocale::Luxembourg}, {126, QLocale::Macau}, {127, QLocale::Macedonia},
    {128, QLocale::Madagascar}, {129, QLocale::Malawi}, {130, QLocale::Malaysia}, {131, QLocale::Maldives},
    {132, QLocale::Mali}, {133, QLocale::Malta}, {134, QLocale::MarshallIslands}, {135, QLocale::Martinique},
    {136, QLocale::Mauritania}, {137, QLocale::Mauritius}, {138, QLocale::Mayotte}, {139, QLocale::Mexico},
    {140, QLocale::Micronesia}, {141, QLocale::Moldova}, {142, QLocale::Monaco}, {143, QLocale::Mongolia},
    {144, QLocale::Montserrat}, {145, QLocale::Morocco}, {146, QLocale::Mozambique}, {147, QLocale::Myanmar},
    {148, QLocale::Namibia}, {149, QLocale::NauruCountry}, {150, QLocale::Nepal}, {151, QLocale::Netherlands},
    {153, QLocale::NewCaledonia}, {154, QLocale::NewZealand}, {155, QLocale::Nicaragua}, {156, QLocale::Niger},
    {157, QLocale::Nigeria}, {158, QLocale::Niue}, {159, QLocale::NorfolkIsland},
    {160, QLocale::NorthernMarianaIslands}, {161, QLocale::Norway}, {162, QLocale::Oman}, {163, QLocale::Pakistan},
    {164, QLocale::Palau}, {165, QLocale::PalestinianTerritories}, {166, QLocale::Panama},
    {167, QLocale::PapuaNewGuinea}, {168, QLocale::Paraguay}, {169, QLocale::Peru}, {170, QLocale::Philippines},
    {171, QLocale::Pitcairn}, {172, QLocale::Poland}, {173, QLocale::Portugal}, {174, QLocale::PuertoRico},
    {175, QLocale::Qatar}, {176, QLocale::Reunion}, {177, QLocale::Romania}, {178, QLocale::RussianFederation},
    {179, QLocale::Rwanda}, {180, QLocale::SaintKittsAndNevis}, {181, QLocale::SaintLucia},
    {182, QLocale::SaintVincentAndTheGrenadines}, {183, QLocale::Samoa}, {184, QLocale::SanMarino},
    {185, QLocale::SaoTomeAndPrincipe}, {186, QLocale::SaudiArabia}, {187, QLocale::Senegal},
    {188, QLocale::Seychelles}, {189, QLocale::SierraLeone}, {190, QLocale::Singapore}, {191, QLocale::Slovakia},
    {192, QLocale::Slovenia}, {193, QLocale::SolomonIslands}, {194, QLocale::Somalia}, {195, QLocale::SouthAfrica},
    {196, QLocale::SouthGeorgiaAndTheSouthSandwichIslands}, {197, QLocale::Spain}, {198, QLocale::SriLanka},
    {199, QLocale::SaintHelena}, {200, QLocale::SaintPierreAndMiquelon}, {201, QLocale::Sudan},
    {202, QLocale::Suriname}, {203, QLocale::SvalbardAndJanMayenIslands}, {204, QLocale::Swaziland},
    {205, QLocale::Sweden}, {206, QLocale::Switzerland}, {207, QLocale::SyrianArabRepublic},
    {208, QLocale::Taiwan}, {209, QLocale::Tajikistan}, {210, QLocale::Tanzania}, {211, QLocale::Thailand},
    {212, QLocale::Togo}, {213, QLocale::TokelauCountry}, {214, QLocale::Tonga}, {215, QLocale::TrinidadAndTobago},
    {216, QLocale::Tunisia}, {217, QLocale::Turkey}, {218, QLocale::Turkmenistan},
    {219, QLocale::TurksAndCaicosIslands}, {220, QLocale::TuvaluCountry}, {221, QLocale::Uganda},
    {222, QLocale::Ukraine}, {223, QLocale::UnitedArabEmirates}, {224, QLocale::UnitedKingdom},
    {225, QLocale::UnitedStates}, {226, QLocale::UnitedStatesMinorOutlyingIslands}, {227, QLocale::Uruguay},
    {228, QLocale::Uzbekistan}, {229, QLocale::Vanuatu}, {230, QLocale::VaticanCityState},
    {231, QLocale::Venezuela}, {232, QLocale::Vietnam}, {233, QLocale::BritishVirginIslands},
    {234, QLocale::UnitedStatesVirginIslands}, {235, QLocale::WallisAndFutunaIslands},
    {236, QLocale::WesternSahara}, {237, QLocale::Yemen}, {239, QLocale::Zambia}, {240, QLocale::Zimbabwe},
};

// The numbers of that list whose countries Qt has dropped: no value of today's list reaches them.
const int DroppedCountries[] = {
    75,  // Metropolitan France
    152, // Netherlands Antilles
    238, // Yugoslavia
    241, // Serbia and Montenegro
};

// Countries of the list whose code the service layer's login does not take as it is.
const QHash<QLocale::Country, QString> Replaced = {
    {QLocale::EastTimor, QStringLiteral("GB")},
};

} // namespace

// The country tests split Qt's whole territory range between them: a listed country gives Qt's own
// code, a listed one with an entry in Replaced gives that entry, and the rest give "GB". They all
// lean on ServiceLayerCountries, which countryListIsWhole checks first, since Qt Test runs the
// slots in the order of their declaration.
class tst_LanguageService : public QObject
{
    Q_OBJECT

private slots:
    void swap_data();
    void swap();
    void getCountry_data();
    void getCountry();
    void countryListIsWhole();
    void everyListedCountryGivesQtsIsoCode_data();
    void everyListedCountryGivesQtsIsoCode();
    void replacedCountriesGiveTheirReplacement();
    void everyTerritoryOutsideTheListGivesGB();
};

void tst_LanguageService::swap_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    // Pairs of host code and expected login code. Several host codes may share one result, as
    // chi-hk, chi-sc and chi-tc all give "ZH", so the table cannot be read backwards.
    const char *const table[][2] = {
        {"eng", "EN"}, {"eng-us", "EN"}, {"ara", "AR"}, {"chi-hk", "ZH"}, {"chi-sc", "ZH"},
        {"chi-tc", "ZH"}, {"cze", "CS"}, {"dan", "DA"}, {"dut", "NL"}, {"fin", "FI"},
        {"fre", "FR"}, {"ger", "DE"}, {"heb", "HE"}, {"hin", "HI"}, {"hun", "HU"},
        {"ind", "ID"}, {"ita", "IT"}, {"kor", "KO"}, {"may", "ML"}, {"nor", "NO"},
        {"pol", "PL"}, {"por", "PT"}, {"por-br", "PT"}, {"rum", "RO"}, {"rus", "RU"},
        {"slk", "SK"}, {"spa", "ES"}, {"spa-co", "ES"}, {"swe", "SV"}, {"tha", "TH"},
        {"tur", "TR"}, {"ukr", "UK"}, {"vie", "VI"},
    };
    // The host code doubles as the row's name, so a failure shows which code went wrong.
    for (const auto &row : table)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);

    // Only the whole code, exactly as written, matches.
    QTest::newRow("empty") << QString() << "EN";
    // In lower case the same code gives "FR", so the match must heed case.
    QTest::newRow("upper case") << "FRE" << "EN";
    // "por" and "por-br" are both known, yet "por-pt" must not fall back to its known beginning
    // "por" and give "PT".
    QTest::newRow("longer code") << "por-pt" << "EN";
    // The blanks in this row and the next must not be trimmed away; "ger" without them gives "DE".
    QTest::newRow("leading blank") << " ger" << "EN";
    QTest::newRow("trailing blank") << "ger " << "EN";
    // A code in the two-letter form of the results is no host code: "de" gives "EN", not "DE".
    QTest::newRow("ISO code") << "de" << "EN";
}

void tst_LanguageService::swap()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    // Both sides are QString, so the result must agree in case and length as well.
    QCOMPARE(LanguageService::swap(language), code);
}

void tst_LanguageService::getCountry_data()
{
    // Held as int so that a row can also carry a number that no enumerator has. Qt Test wants the
    // data of a row to have exactly the type of its column, hence the int() around each
    // enumerator.
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("code");
    // The numbers in the comments are the countries' numbers in the list the service layer knows.
    QTest::newRow("American Samoa (4)") << int(QLocale::AmericanSamoa) << "AS";
    QTest::newRow("Anguilla (7)") << int(QLocale::Anguilla) << "AI";
    QTest::newRow("Gabon (79)") << int(QLocale::Gabon) << "GA";
    QTest::newRow("Germany (82)") << int(QLocale::Germany) << "DE";
    QTest::newRow("Ghana (83)") << int(QLocale::Ghana) << "GH";
    QTest::newRow("Macedonia (127)") << int(QLocale::Macedonia) << "MK";
    QTest::newRow("France (74)") << int(QLocale::France) << "FR";
    QTest::newRow("Afghanistan (1)") << int(QLocale::Afghanistan) << "AF";
    QTest::newRow("Zimbabwe (240)") << int(QLocale::Zimbabwe) << "ZW";
    QTest::newRow("Ivory Coast (53)") << int(QLocale::IvoryCoast) << "CI";
    QTest::newRow("Taiwan (208)") << int(QLocale::Taiwan) << "TW";
    QTest::newRow("Palestinian territories (165)") << int(QLocale::PalestinianTerritories) << "PS";
    // Here "GB" is the country's own code. The result alone therefore does not tell the United
    // Kingdom from a country that is unknown or replaced.
    QTest::newRow("United Kingdom (224)") << int(QLocale::UnitedKingdom) << "GB";
    QTest::newRow("United States (225)") << int(QLocale::UnitedStates) << "US";
    // Replaced.
    QTest::newRow("East Timor (62)") << int(QLocale::EastTimor) << "GB";
    // Unknown to the service layer: any country, and those its list did not have yet.
    QTest::newRow("any country (0)") << int(QLocale::AnyCountry) << "GB";
    // The first number past the end of the list, which stops at 241.
    QTest::newRow("Montenegro (242)") << int(QLocale::Montenegro) << "GB";
    QTest::newRow("Serbia (243)") << int(QLocale::Serbia) << "GB";
    // This territory and the next ones exist in Qt but have no entry in ServiceLayerCountries.
    // They must give "GB" even where Qt has a code of its own for them, such as "SS" for South
    // Sudan.
    QTest::newRow("Aland Islands") << int(QLocale::AlandIslands) << "GB";
    QTest::newRow("South Sudan") << int(QLocale::SouthSudan) << "GB";
    QTest::newRow("Kosovo") << int(QLocale::Kosovo) << "GB";
    QTest::newRow("Curacao") << int(QLocale::Curacao) << "GB";
    QTest::newRow("World") << int(QLocale::World) << "GB";
    // One past Qt's last territory, so a value without an enumerator; getCountry must still answer
    // with the default.
    QTest::newRow("beyond the list") << int(QLocale::LastTerritory) + 1 << "GB";
}

void tst_LanguageService::getCountry()
{
    QFETCH(int, country);
    QFETCH(QString, code);
    // Turns the column's int back into the enum type that getCountry takes.
    const auto value = static_cast<QLocale::Country>(country);
    QCOMPARE(LanguageService::getCountry(value), code);
}

void tst_LanguageService::countryListIsWhole()
{
    // The test's own list must hold every number from 1 to 241 once, or the checks below miss
    // countries.
    QList<int> numbers;
    // A set drops duplicates, so its size shows at the end whether a country was entered twice.
    QSet<int> countries;
    for (const ListedCountry &listed : ServiceLayerCountries) {
        numbers.append(listed.number);
        countries.insert(int(listed.country));
    }
    // Fills the gaps, after which the numbers should be complete.
    for (const int number : DroppedCountries)
        numbers.append(number);
    // The dropped numbers were appended last, so 75 stands behind 240 until the list is sorted.
    std::sort(numbers.begin(), numbers.end());
    // Starts as 241 zeros, which iota overwrites with 1, 2 and so on up to 241.
    QList<int> expected(241);
    std::iota(expected.begin(), expected.end(), 1);
    // Finds both a missing and a repeated number: with 10 entered twice and 11 left out, the
    // sorted list would read 10, 10, 12 where 10, 11, 12 is expected.
    QCOMPARE(numbers, expected);
    // The numbers alone would not show a country entered under two of them, which would mean that
    // another country is missing. In that case the set is smaller than the array.
    QCOMPARE(countries.size(), int(std::size(ServiceLayerCountries))); // no country twice
}

void tst_LanguageService::everyListedCountryGivesQtsIsoCode_data()
{
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("code");
    for (const ListedCountry &listed : ServiceLayerCountries) {
        // These countries must not give Qt's code, so a row for them here would fail.
        // replacedCountriesGiveTheirReplacement checks them instead, which leaves 236 of the 237
        // entries for this table.
        if (Replaced.contains(listed.country))
            continue;
        // The expected code comes from Qt and not from a second table written by hand, so it
        // follows the Qt that the test is built with.
        const QString code = QLocale::territoryToCode(listed.country);
        // Names the row by list number and country, such as "82 Germany"; the number keeps the
        // names distinct.
        QTest::addRow("%d %s", listed.number, qPrintable(QLocale::territoryToString(listed.country)))
            << int(listed.country) << code;
    }
}

void tst_LanguageService::everyListedCountryGivesQtsIsoCode()
{
    QFETCH(int, country);
    QFETCH(QString, code);
    // Checks the expectation itself first. Were Qt to give an empty code, an equally empty answer
    // from getCountry would otherwise pass the comparison below.
    QCOMPARE(code.size(), 2);
    QCOMPARE(LanguageService::getCountry(static_cast<QLocale::Country>(country)), code);
}

void tst_LanguageService::replacedCountriesGiveTheirReplacement()
{
    // Goes through the map itself, so an entry added to Replaced is tested without a change here.
    for (auto it = Replaced.cbegin(); it != Replaced.cend(); ++it) {
        // An entry equal to Qt's code would be needless, and would only take its country out of
        // the test for listed countries.
        QVERIFY(QLocale::territoryToCode(it.key()) != it.value()); // a replacement, not Qt's code
        QCOMPARE(LanguageService::getCountry(it.key()), it.value());
    }
}

void tst_LanguageService::everyTerritoryOutsideTheListGivesGB()
{
    // Holds the countries in Replaced too, as they are part of the list; the loop below therefore
    // passes them over although they may also give "GB".
    QSet<int> listed;
    for (const ListedCountry &entry : ServiceLayerCountries)
        listed.insert(int(entry.country));
    // Counts the territories really tested, for the check after the loop.
    int outside = 0;
    // Counts with an int because an enum has no ++. Both ends are included: AnyTerritory, which
    // stands for no particular country, and LastTerritory. A territory that a later Qt adds within
    // these bounds is tested without a change here.
    for (int value = QLocale::AnyTerritory; value <= QLocale::LastTerritory; ++value) {
        if (listed.contains(value))
            continue;
        ++outside;
        const auto territory = static_cast<QLocale::Country>(value);
        // There are no data rows here, so the message names the territory that failed.
        QVERIFY2(LanguageService::getCountry(territory) == QLatin1String("GB"),
                 qPrintable(QLocale::territoryToString(territory)));
    }
    // Without this the test would pass without having checked anything if the loop skipped every
    // value.
    QVERIFY(outside > 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LanguageService)
#include "tst_language.moc"
