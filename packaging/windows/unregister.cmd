@echo off
rem Removes the registration of the ActiveX control zoraz3ada100s.ocx that
rem lies beside this script (run it from an administrator's command prompt).
rem Arguments go to regsvr32: /s unregisters silently.
setlocal
set "REGSVR32=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" set "REGSVR32=%SystemRoot%\SysWOW64\regsvr32.exe"
"%REGSVR32%" /u %* "%~dp0zoraz3ada100s.ocx"
exit /b %ERRORLEVEL%
