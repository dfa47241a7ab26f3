// Joins the session views' picture links to the picture viewer: the link menu's picture
// command and the preview after the mouse rests on a picture link both ask the viewer for it.
#pragma once

void InstallPictureLinks();
