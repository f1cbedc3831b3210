' A raised error as a script sees it: the deployment folder is squatted by a
' file (the test's runner made it), so the first method that deploys fails
' with 70. Quits with 10 when Err.Number and Err.Description are right.
Option Explicit
Dim c, expected
Set c = CreateObject("VekMP3Encode100.VekEncode")
expected = "Unable to create the destination folder " & WScript.Arguments(0) & "\VekSoftware\"
On Error Resume Next
c.Generate_ID3v1Genre
WScript.Echo "Err.Number = " & Err.Number & ", Err.Description = " & Err.Description & ", Err.Source = " & Err.Source
If Err.Number <> 70 Then WScript.Quit 1
If Err.Description <> expected Then WScript.Quit 2
WScript.Quit 10
