' Shows the picture at an address with the desktop's viewer.
'
' Vexal runs this file with two lines of its own in front of it:
'     download=<the script folder>
'     url=<the address of the picture>
' xdg-open hands the address to the program the desktop opens it with (a picture viewer for a
' file, the web browser for a web address). Put another viewer in ShowPicture to change that.

' One argument however the address looks: a double quote, a blank or a backslash would end or
' split it, so they are written the way addresses write them.
Function QuotedLink(link)
    Dim text
    text = Replace(link, Chr(34), "%22")
    text = Replace(text, " ", "%20")
    text = Replace(text, "\", "%5C")
    QuotedLink = Chr(34) & text & Chr(34)
End Function

Sub ShowPicture(address)
    Dim shell
    Set shell = CreateObject("WScript.Shell")
    shell.Run "xdg-open " & QuotedLink(address), 1, False
End Sub

ShowPicture url
