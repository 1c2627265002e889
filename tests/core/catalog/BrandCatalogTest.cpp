/*
 * Checks BrandCatalog::resolve, which maps a typed account name to the BrandAsset of a known
 * brand. The tests pin BrandTable::brands() to the exact key list below, in order, and require
 * each brand to be found by its key and display name. They also check the further aliases, the
 * normalisation done before an exact lookup, and names that normalise to nothing. A final test
 * starts several threads on the catalogue's first use, and they must agree. Most checks go through
 * keyOf, so only the matched key is compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <future>
#include <vector>

#include "core/catalog/BrandCatalog.h"
#include "core/catalog/BrandTable.h"

namespace kestrova {
namespace {

// The brands in the order the catalogue registers them; the order decides which brand keeps a
// name that two of them share.
const char* const catalogueKeys = R"(
google github microsoft apple amazon facebook instagram x linkedin discord slack notion
dropbox gitlab bitbucket atlassian cloudflare digitalocean heroku vercel netlify aws
alibabacloud googlecloud docker kubernetes npm yarn pnpm nodejs python java jetbrains
stackoverflow reddit twitch steam epicgames playstation wise nintendo telegram whatsapp signal
zoom tiktok snapchat pinterest spotify netflix paypal stripe shopify ebay airbnb uber lyft
revolut coinbase binance kucoin bitwarden 1password lastpass proton keycloak yandex vk
odnoklassniki auth0 okta salesforce hubspot zendesk twilio openai anthropic huggingface canva
adobe wordpress squarespace wix medium trello asana duolingo linear jira confluence todoist
evernote gosuslugi zscaler euipo roblox icmarkets jumpcloud dotnet 1panel 4chan 7zip
actualbudget adblock adminer affine airtable airtel akamai akaunting albertheijn aliexpress
almalinux alpinelinux amazonluna amazonprime amd amp anaconda android androidauto angular anki
ansible anydesk anytype apache apacheairflow apachecloudstack apachedruid apachekafka
apacheopenoffice apachesolr apachesuperset apachetomcat appstore appium applemusic
applepodcasts appletv appwrite archlinux arduino arm artifacthub asciinema asterisk astral
astro atandt audacity audiobookshelf authelia authentik autocad autodesk backblaze backstage
baidu bambulab bandcamp basecamp baserow behance bilibili bitcoin bitwig blender blogger
bluesky bluetooth boeing bookstack bootstrap box brave broadcom bruno buddy budibase burpsuite
c cplusplus caddy caldotcom calibreweb canonical caprover carrefour celery centos ceph
chainguard chatwoot checkmk chromecast cilium cisco citrix clickhouse clickup cloud66 cockpit
codeberg codecademy coder concourse consul contabo coursera cpanel crowdin crunchyroll
cryptomator cryptpad cypress dart dashlane databricks datagrip deepl dell deluge deno denon
diagramsdotnet dinersclub directus discourse django docsify docusaurus dovecot drone drupal
duckduckgo duplicati ecosia elastic elasticsearch electron element elevenlabs eleventy emby
endeavouros esphome espressif etcd ethereum excalidraw exercism fdroid fairphone falcon
fastapi fedora feedly ferretdb files filezilla fireflyiii firefox firewalla flathub flatpak
flightaware floatplane flood flutter flux flydotio fontawesome forgejo fortinet fortran framer
freecad freenas fusionauth garmin gatsby genius gerrit gimp git gitbook gitea gitee
githubcopilot gnu go gocd godaddy godotengine goodreads googleadmob googlecalendar googlechat
googlechrome googlecolab googledocs googledrive googleearth googlefit googlefonts googleforms
googlegemini googlehome googlekeep googlelens googlemaps googlemeet googlemessages googlenews
googlepay googlephotos googleplay googlescholar googlesheets googleslides googlestreetview
googletagmanager googletasks graphite grav graylog grocy gumroad harbor hasura helix helm
helpscout helpdesk hetzner hexo homarr homebridge homepage honeygain hoppscotch hostinger hp
huawei humhub hyprland icinga immich influxdb inoreader instacart invoiceninja iobroker ionos
ipfs istio jaeger jamstack javascript jekyll jellyfin jenkins jfrog jitsi joomla joplin json
julia jupyter k3s kagi kalilinux kaufland keenetic keepassxc keeper kibana kick kickstarter
kirby kleinanzeigen knowledgebase kofi kodi komoot kong kotlin laravel leetcode lenovo
letsencrypt libreoffice libretranslate librewolf lichess lidl limesurvey lineageos linksys
linux linuxmint listmonk logitech logseq logstash looker mailchimp mailgun mapillary maptiler
mariadb mastodon matomo matrix mattermost mautic max mediafire medusa meilisearch mermaid
metabase mikrotik minio miro misskey modrinth mojeek monero mongodb monica monkeytype moodle
mqtt mubi mullvad mumble musescore musicbrainz mysql n8n namecheap namesilo nasa nebula neo4j
neovim netapp netdata netgear newegg nextdotjs nextcloud nextdns nginx nginxproxymanager
nintendoswitch nixos nodered nomad nordvpn ntfy nutanix nuxtdotjs nvidia oreilly ocaml
octoprint oculus odoo odysee ollama onlyfans onlyoffice openhab openmediavault openproject
opensearch openstack openstreetmap opensuse opentofu openvpn openwrt opera opnsense oracle
orange origin osu outline overleaf ovh owncloud pagerduty paperlessngx paramountplus pastebin
patreon pdq peertube penpot perl perplexity pfsense photopea php phpmyadmin pihole pingdom
piped piwigo pixelfed platzi pleroma plesk plex plume pluralsight pocketcasts pocketbase
podman poly polywork porkbun portainer postgresql posthog postman primevideo printables
prometheus protoncalendar protondrive protonvpn protondb proxmox pterodactyl pypi pytorch
qbittorrent qemu qlik qnap quizlet qwik r rabbitmq radarr railway rancher raspberrypi rclone
reactiveresume readthedocs redis redmine renovate robinhood rocketdotchat rockylinux rootme
roundcube ruby rubyonrails rundeck rust rustdesk safari sailfishos saltproject searxng
selenium sendgrid sensu session shadow shell shelly shortcut simplelogin siyuan sketchup solus
sonarqube sonarr sonos soundcloud sourcehut sparkasse speedtest sphinx splunk spring
springboot startpage statuspage strapi strava stremio supabase supermicro surfshark surrealdb
surveymonkey svelte svg swagger swift symantec syncthing synology talos tasmota teamcity
teamspeak teamviewer tensorflow terraform tether thanos theodinproject threads thunderbird
ticktick tidal tiddlywiki toshiba tplink traccar tradingview traefikproxy trainerroad trakt
transmission trilium trivy truenas tryhackme tumblr tutanota typescript typo3 ubiquiti umami
unity unraid unrealengine ups uptimekuma vault vaultwarden veeam venmo verdaccio verizon viber
victronenergy vim virginmedia virtualbox virustotal vite vitest vivaldi vmware vodafone
voidlinux voipdotms vuedotjs vultr wakatime wallabag watchtower wayland waze webex webflow
webmin webtrees wechat westerndigital wetransfer wikidotjs wikidata wikipedia wireguard
wireshark woocommerce ycombinator youtube youtubekids youtubemusic youtubestudio youtubetv
yunohost zabka zalo zap zapier zdf zerotier zigbee zigbee2mqtt zoho zorin zotero zulip dotenv
3m aboutdotme activision adobeaftereffects adobepremierepro aeromexico aidungeon airasia
akiflow algorand alteryx amazonec2 amazonrds amul antdesign apacheecharts apachemaven apifox
appsmith asahilinux auchan autodeskrevit awesomelists bandlab bento bigcommerce bitdefender
blueprint bookbub boulanger britishairways buildkite buymeacoffee caffeine carthrottle
chakraui cheerio chromewebstore civicrm clockify cloudsmith cocacola codecov codenewbie
codingninjas condaforge corsair crayon crunchbase cultura d3dotjs dash datto debridlink delta
deviantart digikeyelectronics docsdotrs downdetector dts edotleclerc eclipseide egghead embark
envoyproxy eslgaming eventbrite eyeem fampay fastly fi flashforge fluxus foxtel freelancer
fujifilm gameandwatch geant gin gitignoredotio gmx gojek googlecampaignmanager360
googledisplayandvideo360 grandfrais groupme guitarpro hackclub haxe hellofresh hilton honda
houzz hungryjacks ibeacon icons8 ikea indeed infosys instructables internetcomputer issuu
japanairlines jhipster jrgroup junit5 kaniko kedro khronosgroup klm koenigsegg kubuntu
lamborghini launchpad legacygames levelsdotfyi libreofficeimpress linkerd liquibase lobsters
lotpolishairlines lutris magisk makerbot maplibre materialdesign mcdonalds mega metacritic
microeditor milanote mix modal monoprix movistar multisim namemc neteasecloudmusic nextdoor
niconico nokia nushell oclif oneplus openaigym opennebula oppo oshkosh packagist
paloaltonetworks parrotsecurity peakdesign personio photocrowd picpay pivotaltracker
platformio poetry porsche premierleague primeng producthunt publons pushbullet pysyft qiskit
quarto qwant rakuten razorpay readme redash refinedgithub render rezgo riseup rocksdb ros rtm
rxdb samsung sass schneiderelectric scribd sefaria semver shadcnui showpad sketch slickpic
snapcraft socketdotio sonarlint sourcetree speakerdeck spreadshirt sst stagetimer statamic
stellar streamlabs styleshare sway tmobile taipy task teespring termius thealgorithms
theregister threema tile tmux toptal transifex trillertv trustedshops udotsdotnews ukca uniqlo
upcloud vectary veritas virgin vlcmediaplayer walletconnect wazirx webgpu wellfound wikibooks
wire workplace obsidian tailscale grafana sentry datadog homeassistant
)";

// Reduces a lookup to the brand key, or std::nullopt when resolve finds no brand.
std::optional<QString> keyOf(const std::optional<QString>& name) {
    const std::optional<BrandAsset> asset = BrandCatalog::resolve(name);
    if (!asset) return std::nullopt;
    return asset->key;
}

TEST(BrandCatalogTest, HoldsEveryBrandInOrderAndEachResolvesByKeyAndDisplayName) {
    // simplified() trims the raw string and turns every run of spaces and newlines into one space.
    // The split therefore yields one key per word and no empty entries.
    const QStringList expected =
        QString::fromLatin1(catalogueKeys).simplified().split(QLatin1Char(' '));
    // Guards the list itself: a dropped or doubled word fails here before the table is compared.
    ASSERT_EQ(expected.size(), 948);
    QStringList actual;
    // Keys are Latin-1 and display names are UTF-8 byte strings, which is why they are converted
    // differently.
    for (const BrandTable::Brand& brand : BrandTable::brands()) {
        actual.append(QString::fromLatin1(brand.key));
        // A display name that normalised like an earlier brand's name would show that brand.
        EXPECT_EQ(keyOf(QString::fromUtf8(brand.displayName)), QString::fromLatin1(brand.key))
            << brand.displayName;
    }
    // Comparing whole lists checks the order of registration as well as the set of keys.
    EXPECT_EQ(actual, expected);
    for (const QString& key : expected) {
        // ASSERT stops the test at the first key that resolves to nothing, so the dereference
        // below never sees an empty optional.
        const std::optional<BrandAsset> asset = BrandCatalog::resolve(key);
        ASSERT_TRUE(asset.has_value()) << key.toStdString();
        // The asset pairs the key with a resource name built from it, e.g. "github" gives
        // {"github", "brand_github"}.
        EXPECT_EQ(*asset, (BrandAsset{key, QStringLiteral("brand_") + key}));
    }
}

// A table row: a typed name and the brand key it should resolve to. A null key means no brand.
struct NameCase {
    const char* name;
    const char* key;
};

// Every further name of the catalogue, as users tend to type it.
const NameCase furtherNames[] = {
    {"Gmail", "google"},
    {"Google Workspace", "google"},
    {"accounts.google.com", "google"},
    {"github.com", "github"},
    {"Microsoft account", "microsoft"},
    {"Microsoft 365", "microsoft"},
    {"Office 365", "microsoft"},
    {"Outlook", "microsoft"},
    {"Azure", "microsoft"},
    {"live.com", "microsoft"},
    {"iCloud", "apple"},
    {"Apple ID", "apple"},
    {"amazon.com", "amazon"},
    {"Meta", "facebook"},
    {"Twitter", "x"},
    {"x.com", "x"},
    {"linkedin.com", "linkedin"},
    {"gitlab.com", "gitlab"},
    {"Amazon Web Services", "aws"},
    {"Aliyun", "alibabacloud"},
    {"GCP", "googlecloud"},
    {"Docker Hub", "docker"},
    {"k8s", "kubernetes"},
    {"Node", "nodejs"},
    {"OpenJDK", "java"},
    {"Epic", "epicgames"},
    {"PSN", "playstation"},
    {"TransferWise", "wise"},
    {"Signal Messenger", "signal"},
    {"Zoom Video", "zoom"},
    {"OnePassword", "1password"},
    {"ProtonMail", "proton"},
    {"Proton Mail", "proton"},
    {"Яндекс", "yandex"},
    {"Yandex ID", "yandex"},
    {"passport.yandex", "yandex"},
    {"VKontakte", "vk"},
    {"ВКонтакте", "vk"},
    {"ok.ru", "odnoklassniki"},
    {"Одноклассники", "odnoklassniki"},
    {"ChatGPT", "openai"},
    {"Claude", "anthropic"},
    {"Adobe Account", "adobe"},
    {"wordpress.com", "wordpress"},
    {"ESIA", "gosuslugi"},
    {"ЕСИА", "gosuslugi"},
    {"European Union Intellectual Property Office", "euipo"},
    {"ICMarkets", "icmarkets"},
    {"Jump Cloud", "jumpcloud"},
    {"home assistant", "homeassistant"},
};

// The aliases include domains, product names and Cyrillic spellings. Each must land on its brand,
// even where the alias shares no text with the key, as "Twitter" does with "x".
TEST(BrandCatalogTest, ResolvesEveryFurtherName) {
    for (const NameCase& entry : furtherNames) {
        EXPECT_EQ(keyOf(QString::fromUtf8(entry.name)), QString::fromLatin1(entry.key))
            << entry.name;
    }
}

TEST(BrandCatalogTest, NormalisesNamesBeforeAnExactLookup) {
    // Normalisation folds case (Latin and Cyrillic), trims whitespace and treats '-', '_' and runs
    // of '.' as word breaks. It drops a "2FA", "TOTP" or "otp" word on either side of the name.
    // Only whole words are dropped, so "github2fa" stays unmatched. The result must then equal a
    // registered name exactly, so a prefix ("goog") or an extra word ("google inc") finds nothing.
    const NameCase cases[] = {
        {"GOOGLE", "google"},
        {"  google\t", "google"},
        {"google-workspace", "google"},
        {"Google_Workspace", "google"},
        {"Google..Workspace", "google"},
        {"Google.Docs", "googledocs"},
        {"GitHub 2FA", "github"},
        {"GitHub TOTP", "github"},
        {"otp GitHub", "github"},
        {"Yandex ID", "yandex"},
        {"Госуслуги", "gosuslugi"},
        {"ГОСУСЛУГИ", "gosuslugi"},
        {"Google Mail", nullptr},
        {"goog", nullptr},
        {"google inc", nullptr},
        {"passport.yandex.ru", nullptr},  // only the first two labels are registered
        {"github2fa", nullptr},
        // Compatibility forms: full-width letters, an ideographic space, a ligature.
        {"Ｇｏｏｇｌｅ", "google"},
        {"ｇｉｔｈｕｂ　２ＦＡ", "github"},
        {"Ｔｗｉｔｔｅｒ", "x"},
        {"ﬁrefox", "firefox"},
    };
    for (const NameCase& entry : cases) {
        // A null key becomes std::nullopt, so these rows also check that a name resolves to
        // nothing.
        const std::optional<QString> expected =
            entry.key ? std::optional(QString::fromLatin1(entry.key)) : std::nullopt;
        EXPECT_EQ(keyOf(QString::fromUtf8(entry.name)), expected) << entry.name;
    }
}

// A missing name, and names made only of whitespace, separators or the "2FA", "TOTP" and "otp"
// words, normalise to nothing. Such a name must not match any brand, e.g. "OTP 2fa" loses both its
// words.
TEST(BrandCatalogTest, NamesThatNormaliseToNothingResolveToNothing) {
    EXPECT_EQ(BrandCatalog::resolve(std::nullopt), std::nullopt);
    for (const char* name : {"", "   ", "2FA", "totp", "OTP 2fa", "- . _", "\n\t"}) {
        EXPECT_EQ(BrandCatalog::resolve(QString::fromLatin1(name)), std::nullopt) << name;
    }
}

// Each test runs in a process of its own, so this is the table's first use: several threads
// racing to build it must all see the one complete table.
TEST(BrandCatalogTest, FirstUseFromManyThreadsBuildsOneTable) {
    // Eight concurrent lookups, each returning the keys of three names.
    std::vector<std::future<std::vector<std::optional<QString>>>> lookups;
    for (int i = 0; i < 8; ++i) {
        // std::launch::async forces each lambda onto its own thread instead of a deferred run
        // inside get(), so the lookups really can race.
        lookups.push_back(std::async(std::launch::async, [] {
            // Mixes an alias, a plain key and a name with a space, so the alias and the
            // normalising paths both need the complete table.
            return std::vector{keyOf(QStringLiteral("Twitter")), keyOf(QStringLiteral("zulip")),
                               keyOf(QStringLiteral("home assistant"))};
        }));
    }
    // get() waits for each thread, and each must have seen the same three keys.
    for (auto& lookup : lookups) {
        EXPECT_EQ(lookup.get(),
                  (std::vector<std::optional<QString>>{QStringLiteral("x"), QStringLiteral("zulip"),
                                                       QStringLiteral("homeassistant")}));
    }
}

}  // namespace
}  // namespace kestrova
