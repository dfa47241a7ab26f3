' Hands a link from the terminal to a download program.
'
' Vexal runs this file with two lines of its own behind it:
'     use=<the "DownTool" setting>
'     Call AddLink(url, description, referrer)
' and "use" picks the program, which must be on the PATH:
'     0           wget -c          (into the folder Vexal was started from; resumes a part)
'     1           curl -L -O       (the same folder; follows redirections)
'     2           aria2c
'     3           uget-gtk         (a download manager with a window)
'     any other   xdg-open         (whatever the desktop opens the link with)
' Change DownloadProgram below to use another program.

' One argument however the link looks: a double quote, a blank or a backslash would end or
' split it, so they are written the way addresses write them.
Function QuotedLink(link)
    Dim text
    text = Replace(link, Chr(34), "%22")
    text = Replace(text, " ", "%20")
    text = Replace(text, "\", "%5C")
    QuotedLink = Chr(34) & text & Chr(34)
End Function

Function DownloadProgram(tool)
    If tool = 0 Then
        DownloadProgram = "wget -c"
    ElseIf tool = 1 Then
        DownloadProgram = "curl -L -O"
    ElseIf tool = 2 Then
        DownloadProgram = "aria2c"
    ElseIf tool = 3 Then
        DownloadProgram = "uget-gtk"
    Else
        DownloadProgram = "xdg-open"
    End If
End Function

' description names the site the link came from, referrer is "bbs://" and its host; neither
' means anything to a web server, so they are not passed on.
Sub AddLink(url, description, referrer)
    Dim shell
    Set shell = CreateObject("WScript.Shell")
    shell.Run DownloadProgram(use) & " " & QuotedLink(url), 1, False
End Sub
