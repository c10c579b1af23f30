´	ºÍ!ÃHello, BBS world!
$