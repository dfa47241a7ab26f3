Option Explicit
' A bit of everything the parser knows, as a seed for the fuzzer.
Const Title = "Vexal"
Dim a(3), i, s, m(1, 2)
Function Twice(ByVal n)
  Twice = n * 2
End Function
Sub Show(ByRef text)
  MsgBox text, vbOKOnly + vbInformation, Title
End Sub
For i = 0 To 3 Step 1
  a(i) = Twice(i) & "x" : s = s + "-"
Next
For Each i In Array(1, "two", 3.5, &HFF)
  If i = 1 Then s = s & i Else s = s & "," & i
Next
Do While Len(s) < 20: s = s & "." : Loop
Do : i = i - 1 : Loop Until i <= 0
While False : Wend
Select Case Left(s, 1)
  Case "a", "b" : Show "ab"
  Case "c" To "f" : Show "cf"
  Case Is > "x" : Show "x"
  Case Else
    Show s
End Select
If Not IsEmpty(s) And (2 ^ -1 <= 0.5 Or 7 \ 2 Mod 3 <> 1) Then
  ReDim Preserve a(5)
ElseIf s Is Nothing Then
  Exit Do
Else
  Call Show(Replace(s, _
      ".", "!"))
End If
On Error Resume Next
Set i = CreateObject("WScript.Shell")
i.Run """prog"" ""a b""", 1, True
On Error GoTo 0
Rem done
