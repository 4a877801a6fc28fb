1=Piano
2.8=Bright
3.1.2=Organ
