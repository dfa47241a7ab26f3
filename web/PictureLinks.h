// Joins the session views' picture links to the picture viewer: the link menu's picture
// command and the preview after the mouse rests on a picture link both ask the viewer for it.
#pragma once

#include <functional>
#include <string>

// pictureScript is the main window's picture script: with "ViewPicWithVBS" on, a link goes to
// it instead of the viewer when it takes the link (false: no script engine to run it).
void InstallPictureLinks(std::function<bool(const std::string& url)> pictureScript = {});
