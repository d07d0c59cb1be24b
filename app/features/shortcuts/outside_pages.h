// The addresses of the outside sites that the shortcuts and the service popup open in
// the default browser. Every host is a setting of 서비스_주소.json
// (platform/service_addresses.h); paths and query keys are the sites' own. A value
// reaches a query only percent-encoded (UTF-8; a blank is %20, a slash of an address
// and the commas of the coordinates stay).
#pragma once

#include <QString>

namespace app {

// Naver's real-estate map at the coordinates, zoom 17: /search?ms={lat},{lng},17. Each
// number is written in the shortest form that reads back as the same value, so the
// digits the coordinate lookup returned stay as they were.
QString naver_land_map_url(double lat, double lng);
// Naver's web search for the address's real-transaction prices:
// /search.naver?query={주소} 실거래가.
QString naver_land_search_url(const QString& 주소);
// The Auction1 case search page (/auction/ca_title.php).
QString auction1_search_url();
// The home pages of Asil and Valuemap, Ddangya's /search.
QString asil_url();
QString valuemap_url();
QString ddangya_url();
// The contact link of the service popup.
QString contact_url();

}  // namespace app
