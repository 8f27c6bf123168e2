#pragma once

#include <QString>

// Whether Extract leaves out barcodes the table already holds, as scanlet-cli's --duplicates
// skip does; kept between runs in $XDG_CONFIG_HOME/scanlet/window.ini. Keep is the default.
class DuplicatesChoice
{
  public:
    static bool skip();
    // Throws scanlet::Error when the choice cannot be written.
    static void setSkip(bool skip);

  private:
    static QString file();
};
