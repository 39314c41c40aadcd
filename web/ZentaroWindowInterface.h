// What the windows that embed the store web view need of it: load a URL, or show an HTML text.
#pragma once

#include "web/wxWebKitCtrl.h"

class ZentaroWindowInterface : public wxWebKitCtrl
{
public:
    virtual void LoadURL(const wxString& url) = 0;
    virtual void SetPageSource(const wxString& source) = 0;
};
